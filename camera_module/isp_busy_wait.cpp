#include "camera_module/isp_busy_wait.h"

#include <chrono>
#include <stdexcept>

namespace {

constexpr auto BusyPollPeriod = std::chrono::milliseconds(10);
constexpr auto BusyWaitLimit = std::chrono::milliseconds(10100);

} // namespace

void WaitWhileIspBusy(WaitClock &clock, const std::function<bool()> &isBusy, const char *stillBusyText,
                      const GenTLProducer::DeviceLog &log)
{
    const auto start = clock.now();
    while (isBusy()) {
        clock.sleepFor(BusyPollPeriod);
        if (clock.now() - start > BusyWaitLimit) {
            log.Write(GenTLProducer::LogLevel::Error, stillBusyText);
            throw std::runtime_error(stillBusyText);
        }
    }
}
