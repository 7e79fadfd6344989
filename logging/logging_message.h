#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "logging/logger_level.h"

namespace vellog_0_1_2::vellog {

// One emitted log message.
struct LoggingMessage {
    LoggerLevel level;
    std::string loggerName; // full name of the emitting logger
    std::string text;       // without the newline of the ending std::endl
    std::int64_t timeStamp; // microseconds since the Unix epoch (system clock)
};

using LoggingCallback = std::function<void(LoggingMessage)>;

// Microseconds since the Unix epoch read from the real-time clock.
std::int64_t CurrentTimeStamp();

} // namespace vellog_0_1_2::vellog
