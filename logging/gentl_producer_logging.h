#pragma once

#include <memory>
#include <string>

#include "logging/log_sink.h"

namespace GenTLProducer {

// The producer's log output: the log file name, the chosen outputs and the
// start time, fixed at load. SetStreams routes both logger trees (the
// producer's and the microcontroller stack's) into its sink. When destroyed it
// gives the loggers back the default callback, so a message logged later
// never reaches a destroyed sink.
class GenTLProducerLogging {
public:
    GenTLProducerLogging();
    // For tests: a sink over the given settings.
    explicit GenTLProducerLogging(LogSink::Settings settings);
    ~GenTLProducerLogging();
    GenTLProducerLogging(const GenTLProducerLogging &) = delete;
    GenTLProducerLogging &operator=(const GenTLProducerLogging &) = delete;

    const std::string &RootName() const { return rootName_; }
    LogSink &Sink() { return *sink_; }
    const LogSink &Sink() const { return *sink_; }

    void SetStreams();

private:
    static LogSink::Settings SettingsAtLoad();

    std::string rootName_;
    std::shared_ptr<LogSink> sink_; // shared with the installed callbacks
};

// The process-wide instance, made at load.
GenTLProducerLogging &ProducerLogging();

} // namespace GenTLProducer
