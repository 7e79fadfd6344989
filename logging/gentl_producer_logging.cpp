#include "logging/gentl_producer_logging.h"

#include <unistd.h>

#include <ctime>

#include "logging/component_loggers.h"
#include "logging/logger.h"
#include "logging/logging_stream.h"
#include "platform/never_destroyed.h"

namespace GenTLProducer {

namespace vellog = vellog_0_1_2::vellog;

namespace {

// "<local date>T<hhmmss>+<nanoseconds>", from a reading of the clock after
// the start time's.
std::string LocalTimeForFileName()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm localTime{};
    localtime_r(&now.tv_sec, &localTime);
    char dateTime[100];
    std::strftime(dateTime, sizeof dateTime, "%Y-%m-%dT%H%M%S", &localTime);
    return std::string(dateTime) + "+" + std::to_string(static_cast<long>(now.tv_nsec));
}

} // namespace

GenTLProducerLogging::GenTLProducerLogging() : GenTLProducerLogging(SettingsAtLoad())
{
    fileNameTime_ = LocalTimeForFileName();
    NameLogFileAfterModel(std::string());
}

GenTLProducerLogging::GenTLProducerLogging(LogSink::Settings settings)
{
    // The producer's tree is made first so that it outlives this object at
    // unload, when its destructor hands it back the default callback.
    // Attached trees are kept alive by their own callback setters.
    ProducerRootLogger();
    rootName_ = vellog::GetGenTLProducerLogger()->GetFullName();
    sink_ = std::make_shared<LogSink>(std::move(settings));
}

GenTLProducerLogging::~GenTLProducerLogging()
{
    Finish();
}

void GenTLProducerLogging::Finish()
{
    vellog::GetGenTLProducerLogger()->SetCallback(vellog::DefaultCallback());
    for (const vellog::LoggerTree &tree : trees_)
        tree.setCallback(vellog::DefaultCallback());
    sink_->Finish();
}

void GenTLProducerLogging::NameLogFileAfterModel(const std::string &modelName)
{
    sink_->NameFile("/tmp/GenTLProducerLog_" + modelName + "_" + fileNameTime_ + ".txt");
}

void GenTLProducerLogging::AttachLoggerTree(vellog::LoggerTree tree)
{
    for (vellog::LoggerTree &attached : trees_) {
        if (attached.rootName == tree.rootName) {
            attached = std::move(tree);
            return;
        }
    }
    trees_.push_back(std::move(tree));
}

LogSink::Settings GenTLProducerLogging::SettingsAtLoad()
{
    LogSink::Settings settings;
    settings.standardOutputIsTerminal = isatty(1) != 0;
    settings.standardErrorIsTerminal = isatty(2) != 0;
    settings.startTime = vellog::CurrentTimeStamp();
    return settings;
}

void GenTLProducerLogging::SetStreams()
{
    // The callbacks share the sink, so a message already on its way when this
    // object goes never writes through freed memory.
    std::shared_ptr<LogSink> sink = sink_;
    vellog::GetGenTLProducerLogger()->SetCallback([sink](const vellog::LoggingMessage &message) {
        sink->Write(message.level, message.loggerName, message.text, message.timeStamp);
    });
    for (const vellog::LoggerTree &tree : trees_) {
        tree.setCallback([sink, rootName = rootName_](const vellog::LoggingMessage &message) {
            sink->Write(message.level, rootName + "::" + message.loggerName, message.text, message.timeStamp);
        });
    }
}

GenTLProducerLogging &ProducerLogging()
{
    // Never destroyed, as the loggers that lead to it: a thread may still log
    // while the process ends. It finishes where its destructor would have run.
    static platform::TornDownAtExit<GenTLProducerLogging, &GenTLProducerLogging::Finish> logging;
    return logging.get();
}

} // namespace GenTLProducer
