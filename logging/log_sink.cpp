#include "logging/log_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>

#include "logging/logging_stream.h"
#include "logging/message_format.h"
#include "platform/system_calls.h"

namespace GenTLProducer {

using vellog_0_1_2::vellog::FormatColouredMessage;
using vellog_0_1_2::vellog::FormatPlainMessage;
using vellog_0_1_2::vellog::LoggerLevel;
using vellog_0_1_2::vellog::WriteStandardStreamLine;

LogSink::LogSink(Settings settings) : settings_(std::move(settings)), filePath_(settings_.filePath) {}

LogSink::~LogSink() = default;

void LogSink::NameFile(std::string path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_)
        filePath_ = std::move(path);
}

std::string LogSink::FilePath() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return filePath_;
}

void LogSink::Write(LoggerLevel level, const std::string &loggerName, const std::string &text, std::int64_t timeStamp)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (fileOutput_ && OpenFileOnce())
        WriteToFile(FormatPlainMessage(level, loggerName, settings_.startTime, timeStamp) + text + "\n");
    if (standardOutput_)
        WriteStandardStreamLine(std::cout,
                                TerminalLine(settings_.standardOutputIsTerminal, level, loggerName, text, timeStamp));
    if (standardError_)
        WriteStandardStreamLine(std::cerr,
                                TerminalLine(settings_.standardErrorIsTerminal, level, loggerName, text, timeStamp));
}

std::string LogSink::TerminalLine(bool terminal, LoggerLevel level, const std::string &loggerName,
                                  const std::string &text, std::int64_t timeStamp) const
{
    const std::string prefix = terminal ? FormatColouredMessage(level, loggerName, timeStamp - settings_.startTime)
                                        : FormatPlainMessage(level, loggerName, settings_.startTime, timeStamp);
    return prefix + text + "\n";
}

bool LogSink::OpenFileOnce()
{
    if (file_ || finished_)
        return file_.isValid();
    // The name under /tmp can be guessed: never follow or truncate what
    // someone else put there. A failed open is tried again at the next message.
    file_.reset(::open(filePath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    return file_.isValid();
}

void LogSink::WriteToFile(const std::string &line)
{
    // After a failed write the rest of the line is lost.
    platform::writeAll(file_.get(), line.data(), line.size());
}

void LogSink::Finish()
{
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    if (!file_)
        return;
    file_.reset();
    WriteStandardStreamLine(std::cerr, "GenTLProducerLog is written to: " + filePath_ + "\n");
}

} // namespace GenTLProducer
