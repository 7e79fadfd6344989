#pragma once

#include <string>
#include <vector>

#include "logging/logger_level.h"

namespace vellog_0_1_2::vellog {

// One "<logger name>=<level>" entry of LOGLEVEL.
struct LoggerConfiguration {
    LoggerLevel level;
    std::string loggerName;
};

struct ParsedLoggerConfiguration {
    LoggerLevel defaultLevel = LoggerLevel::Warning;
    std::vector<LoggerConfiguration> entries; // in the order of the variable
};

// Reads the variable; bad pieces are reported on standard output and skipped.
ParsedLoggerConfiguration ParseLoggerConfiguration(const std::string &variableName);

} // namespace vellog_0_1_2::vellog

namespace GenTLProducer {

class GenTLProducerLogging;

// Applies LOGLEVEL and LOGSTREAM to the producer's logger tree and the
// attached ones and installs the producer's sinks. Called at every TLOpen.
void ConfigureLoggingFromEnvironment();
// The same over a given sink object.
void ConfigureLoggingFromEnvironment(GenTLProducerLogging &logging);

} // namespace GenTLProducer
