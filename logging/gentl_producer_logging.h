#pragma once

#include <memory>
#include <string>
#include <vector>

#include "logging/log_sink.h"
#include "logging/logger_tree.h"

namespace GenTLProducer {

// The producer's log output: the log file name, the chosen outputs and the
// start time, fixed at load. SetStreams routes the producer's logger tree and
// every attached tree into its sink. When it finishes (at the latest when
// destroyed) it gives the loggers back the default callback, so a message
// logged later never reaches a finished or destroyed sink.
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

    // The log file becomes "/tmp/GenTLProducerLog_<model>_<time of load>.txt".
    // Named by the library's composition before a configuration chooses the
    // file.
    void NameLogFileAfterModel(const std::string &modelName);

    // Another library's logger tree, configured and routed along with the
    // producer's own from the next configuration on; its messages show the
    // producer's root name in front of their logger names. A tree of the same
    // root name is replaced. Attach before configuring.
    void AttachLoggerTree(vellog_0_1_2::vellog::LoggerTree tree);
    const std::vector<vellog_0_1_2::vellog::LoggerTree> &AttachedTrees() const { return trees_; }

    void SetStreams();

    // Gives the loggers back the default callback, which writes to standard
    // error, and closes the log file, naming it on standard error if it was
    // written. The process-wide instance finishes at exit or unload.
    void Finish();

private:
    static LogSink::Settings SettingsAtLoad();

    std::string rootName_;
    std::string fileNameTime_;      // local time of load, as the log file's name shows it
    std::shared_ptr<LogSink> sink_; // shared with the installed callbacks
    std::vector<vellog_0_1_2::vellog::LoggerTree> trees_;
};

// The process-wide instance, made at the first call; the library makes it at
// load. It is never destroyed and finishes at exit or unload.
GenTLProducerLogging &ProducerLogging();

} // namespace GenTLProducer
