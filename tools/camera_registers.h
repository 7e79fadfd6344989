#pragma once

#include <cstdint>

// Addresses on the supported camera's remote-device port that the consumers
// of this tree (the example consumer, the soak, the tests and benchmarks)
// read and write directly, and the camera's limits they rely on.
namespace camera_register {

// The start of the camera's GenICam description.
constexpr uint64_t kDescription = 0xC0000000;
constexpr uint64_t kWidth = 0x10000B20;
constexpr uint64_t kHeight = 0x10000B30;
constexpr uint64_t kPixelFormat = 0x1000054C;
// The camera's acquisition commands: its ISP streams only between them.
constexpr uint64_t kAcquisitionStart = 0x10001C60;
constexpr uint64_t kAcquisitionStop = 0x10001C6C;

} // namespace camera_register

namespace camera_limit {

// The most frames a second the camera sends: the maximum of its
// AcquisitionFrameRate (2559 tenths) in its GenICam description.
constexpr double kMaximumFrameRate = 255.9;

} // namespace camera_limit
