#include "logging/gentl_producer_logging.h"

#include <unistd.h>

#include <ctime>

#include "camera_mcu/mcm_if/mcm_logger.h"
#include "camera_module/model_name.h"
#include "logging/component_loggers.h"
#include "logging/logger.h"
#include "logging/logging_stream.h"

namespace GenTLProducer {

namespace vellog = vellog_0_1_2::vellog;

namespace {

// "/tmp/GenTLProducerLog_<model>_<local date>T<hhmmss>+<nanoseconds>.txt"
std::string LogFilePath()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm localTime{};
    localtime_r(&now.tv_sec, &localTime);
    char dateTime[100];
    std::strftime(dateTime, sizeof dateTime, "%Y-%m-%dT%H%M%S", &localTime);
    return "/tmp/GenTLProducerLog_" + SupportedCameraModelName() + "_" + dateTime + "+" +
           std::to_string(static_cast<long>(now.tv_nsec)) + ".txt";
}

void WriteMcmMessageToStandardError(McmIF::LoggingMessage message)
{
    vellog::WriteToStandardErrorColoured(vellog::LoggingMessage{message.level, std::move(message.loggerName),
                                                                std::move(message.text), message.timeStamp});
}

} // namespace

GenTLProducerLogging::GenTLProducerLogging() : GenTLProducerLogging(SettingsAtLoad()) {}

GenTLProducerLogging::GenTLProducerLogging(LogSink::Settings settings)
{
    // Both trees are made first so that they outlive this object at unload,
    // when its destructor hands them back the default callback.
    ProducerRootLogger();
    McmIF::createRootLogger();
    rootName_ = vellog::GetGenTLProducerLogger()->GetFullName();
    sink_ = std::make_shared<LogSink>(std::move(settings));
}

GenTLProducerLogging::~GenTLProducerLogging()
{
    vellog::GetGenTLProducerLogger()->SetCallback(vellog::DefaultCallback());
    McmIF::Logging::SetCallback(WriteMcmMessageToStandardError);
    sink_->Finish();
}

LogSink::Settings GenTLProducerLogging::SettingsAtLoad()
{
    LogSink::Settings settings;
    settings.standardOutputIsTerminal = isatty(1) != 0;
    settings.standardErrorIsTerminal = isatty(2) != 0;
    settings.startTime = vellog::CurrentTimeStamp();
    settings.filePath = LogFilePath();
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
    McmIF::Logging::SetCallback([sink, rootName = rootName_](const McmIF::LoggingMessage &message) {
        sink->Write(message.level, rootName + "::" + message.loggerName, message.text, message.timeStamp);
    });
}

GenTLProducerLogging &ProducerLogging()
{
    static GenTLProducerLogging logging;
    return logging;
}

namespace {

// The start time and the file name are those of the library's load.
GenTLProducerLogging &loggingAtLoad = ProducerLogging();

} // namespace

} // namespace GenTLProducer
