#pragma once

#include <cstdint>

// Outcome of a stream-grabber operation, and the status of a completed buffer.
using V4lXResult = int32_t;

namespace V4lX {

constexpr V4lXResult kSuccess = 0;
// The grabber logged why and gave up; as a buffer status: the driver marked
// the frame erroneous.
constexpr V4lXResult kFailure = 1;
constexpr V4lXResult kNoCompletedBuffer = 6;
// Not an announced buffer, or a required output argument is missing.
constexpr V4lXResult kUnknownBuffer = 12;
constexpr V4lXResult kWrongState = 13;
// Only as a buffer status: returned unfilled because capture finished.
constexpr V4lXResult kCancelled = 15;

} // namespace V4lX
