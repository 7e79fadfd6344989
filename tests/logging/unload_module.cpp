// A shared library with the logging linked in statically, as in the
// producer, loaded and unloaded by unload_test.cpp.
#include <iostream>
#include <string>

#include "logging/component_loggers.h"
#include "logging/gentl_producer_logging.h"
#include "logging/log_configuration.h"

namespace {

using vellog_0_1_2::vellog::LoggerLevel;

// Made before the logging's own objects, so it is destroyed after the logging
// finished at unload, and logs then.
struct LogsWhenDestroyed {
    ~LogsWhenDestroyed() { GenTLProducer::CoreLogger()->GetStream(LoggerLevel::Error) << "at unload" << std::endl; }
} logsWhenDestroyed;

// The logging's objects, made at load as the producer makes them.
GenTLProducer::GenTLProducerLogging &loggingAtLoad = GenTLProducer::ProducerLogging();

} // namespace

extern "C" __attribute__((visibility("default"))) const char *ConfigureAndLog()
{
    GenTLProducer::ConfigureLoggingFromEnvironment();
    GenTLProducer::CoreLogger()->GetStream(LoggerLevel::Error) << "while loaded" << std::endl;
    static std::string filePath;
    filePath = GenTLProducer::ProducerLogging().Sink().FilePath();
    return filePath.c_str();
}
