#pragma once

#include "data/isp_firmware_data.h"

// The lane data rates the ISP's clock set-up serves, and the entry of the
// CSI PLL table (data/isp_firmware_data.h) that serves a rate.
namespace IspFirmware {

float minLaneDatarateMbps(); // 80.0
float maxLaneDatarateMbps(); // 1200.0

// The last entry of the embedded table whose key is not above the rate,
// compared in double precision; null below the first key and for NaN.
const CsiPllEntry *findPllEntry(float rateMbps);
// The same in a given table.
const CsiPllEntry *findPllEntry(const CsiPllTable &table, float rateMbps);

} // namespace IspFirmware
