#pragma once

#include <cstdint>

namespace isp {

// The error path of the range-checked setters. Composes
// "<name>: Value <shown> outside range <min>...<max>.", writes it to the
// Error stream of the CameraModule logger when that level is enabled, and
// throws std::range_error with the same text.
[[noreturn]] void refuseInteger(const char *name, std::int64_t shown, std::int64_t min, std::int64_t max);

// As refuseInteger, the three numbers printed as doubles in the default
// stream format (six significant digits).
[[noreturn]] void refuseScaled(const char *name, double shown, double min, double max);

} // namespace isp
