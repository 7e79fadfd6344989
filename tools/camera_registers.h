#pragma once

#include <cstdint>

// Addresses on the supported camera's remote-device port that the consumers
// of this tree (the example consumer, the soak, the tests and benchmarks)
// read and write directly, and the camera's limits they rely on.
namespace camera_register {

// The start of the camera's GenICam description.
constexpr uint64_t kDescription = 0xC0000000;
// The bootstrap block's DeviceVendorName, a text of 64 bytes.
constexpr uint64_t kVendorName = 0x004;
// DeviceFirmwareVersion, a text of 236 bytes.
constexpr uint64_t kFirmwareVersion = 0x10000060;
constexpr uint64_t kPayloadSize = 0x10000264;
constexpr uint64_t kExposureTime = 0x100005E0;
constexpr uint64_t kGain = 0x100005F0;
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
