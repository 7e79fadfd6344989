#include "sim/frame_rate_setting.h"

#include <cstdio>
#include <cstdlib>

namespace sim {

double FrameRateFromEnvironment()
{
    const char *text = std::getenv("VELTRA_SIM_FRAME_RATE");
    if (text == nullptr || *text == '\0')
        return kDefaultSimulatedFrameRate;
    char *end = nullptr;
    const double rate = std::strtod(text, &end);
    if (*end != '\0' || !(rate > 0 && rate <= kMaxSimulatedFrameRate)) {
        std::fprintf(stderr, "simulated board: VELTRA_SIM_FRAME_RATE must be above 0 and at most %g, using %g\n",
                     kMaxSimulatedFrameRate, kDefaultSimulatedFrameRate);
        return kDefaultSimulatedFrameRate;
    }
    return rate;
}

} // namespace sim
