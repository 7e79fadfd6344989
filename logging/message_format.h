#pragma once

#include <cstdint>
#include <string>

#include "logging/logger_level.h"

namespace vellog_0_1_2::vellog {

// Line prefixes of a message. Both throw std::invalid_argument for a level
// outside Critical..Debug.

// Coloured prefix showing `time` (microseconds) as seconds.
std::string FormatColouredMessage(LoggerLevel level, const std::string &loggerName, std::int64_t time);

// Plain prefix showing the seconds from `start` to `time` (both microseconds).
std::string FormatPlainMessage(LoggerLevel level, const std::string &loggerName, std::int64_t start, std::int64_t time);

} // namespace vellog_0_1_2::vellog
