#pragma once

#include <cstdint>
#include <optional>

namespace V4lX {

// The V4L2 pixel format captured for a delivered PFNC pixel format, or none
// when the grabber cannot deliver it.
std::optional<uint32_t> CaptureFourccOf(uint32_t pfncCode);

} // namespace V4lX
