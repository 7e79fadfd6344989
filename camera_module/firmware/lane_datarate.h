#pragma once

#include <string>

#include "camera_mcu/camera_driver.h"

namespace IspFirmware {

// The CSI lane data rate the ISP's clock tree is set up for.
struct LaneDatarate {
    float mbps;
    bool userSupplied; // from ISP_LANE_DATARATE rather than the camera driver
};

// The rate from the camera driver's CSI configuration, or from
// ISP_LANE_DATARATE when that is set. Throws std::runtime_error when the
// obsolete ISP_LANE_FREQUENCY is set, and when ISP_LANE_DATARATE is not a
// finite decimal number as a whole (read the same in every locale).
LaneDatarate chooseLaneDatarate(const mcm::CsiConfiguration &csi);

// Throws std::runtime_error for a rate above 1200 or below 80 Mbps.
void checkLaneDatarateRange(float mbps);

// A rate as the C conversion "%f" prints it in the C locale.
std::string fixedSixDecimals(float mbps);

} // namespace IspFirmware
