#pragma once

#include <cstdint>

namespace vellog_0_1_2::vellog {

// A message of level L is emitted by a logger whose level is at least L:
// a higher level lets more through.
enum class LoggerLevel : std::int32_t {
    Critical = 0,
    Error = 1,
    Warning = 2,
    Info = 3,
    Verbose = 4,
    Debug = 5,
};

} // namespace vellog_0_1_2::vellog
