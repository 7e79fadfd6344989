#include "camera_module/firmware/lane_datarate.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "camera_module/firmware/csi_pll_table.h"

namespace IspFirmware {
namespace {

constexpr const char *LaneDatarateVariable = "ISP_LANE_DATARATE";
constexpr const char *ObsoleteLaneFrequencyVariable = "ISP_LANE_FREQUENCY";
constexpr double BitsPerMegabit = 1000000.0;

float parseLaneDatarate(std::string_view text)
{
    float value = 0.0f;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        throw std::runtime_error(std::string(LaneDatarateVariable) + "=\"" + std::string(text) +
                                 "\" is not a finite decimal number of Mbps");
    return value;
}

} // namespace

LaneDatarate chooseLaneDatarate(const mcm::CsiConfiguration &csi)
{
    LaneDatarate rate{static_cast<float>(static_cast<double>(csi.laneDataRate) / BitsPerMegabit), false};
    if (std::getenv(ObsoleteLaneFrequencyVariable))
        throw std::runtime_error("ISP_LANE_FREQUENCY is obsolete. Please use ISP_LANE_DATARATE");
    if (const char *text = std::getenv(LaneDatarateVariable))
        rate = {parseLaneDatarate(text), true};
    return rate;
}

void checkLaneDatarateRange(float mbps)
{
    if (mbps > maxLaneDatarateMbps())
        throw std::runtime_error("Choosen lane datarate is too high (" + fixedSixDecimals(mbps) + "Mbps)." +
                                 " Supported maximum is " + fixedSixDecimals(maxLaneDatarateMbps()) + "Mbps");
    if (mbps < minLaneDatarateMbps())
        throw std::runtime_error("Choosen lane datarate is too low (" + fixedSixDecimals(mbps) + "Mbps)." +
                                 " Supported minimum is " + fixedSixDecimals(minLaneDatarateMbps()) + "Mbps");
}

std::string fixedSixDecimals(float mbps)
{
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof(text), static_cast<double>(mbps), std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

} // namespace IspFirmware
