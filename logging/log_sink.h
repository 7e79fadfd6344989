#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "logging/logger_level.h"
#include "platform/unique_fd.h"

namespace GenTLProducer {

// Writes messages to the chosen outputs: the log file, standard output and
// standard error, in that order, one whole message at a time. Lines show the
// seconds since the start time; they are coloured only on a terminal and
// never in the file.
class LogSink {
public:
    struct Settings {
        std::string filePath;
        std::int64_t startTime; // microseconds since the Unix epoch
        bool standardOutputIsTerminal;
        bool standardErrorIsTerminal;
    };

    explicit LogSink(Settings settings);
    ~LogSink();
    LogSink(const LogSink &) = delete;
    LogSink &operator=(const LogSink &) = delete;

    // Outputs are only ever chosen, never dropped.
    void ChooseFile() { fileOutput_ = true; }
    void ChooseStandardOutput() { standardOutput_ = true; }
    void ChooseStandardError() { standardError_ = true; }
    bool WritesToFile() const { return fileOutput_; }
    bool WritesToStandardOutput() const { return standardOutput_; }
    bool WritesToStandardError() const { return standardError_; }

    // A new name for the log file, taken unless the file is open already.
    void NameFile(std::string path);
    std::string FilePath() const;
    std::int64_t StartTime() const { return settings_.startTime; }

    void Write(vellog_0_1_2::vellog::LoggerLevel level, const std::string &loggerName, const std::string &text,
               std::int64_t timeStamp);

    // Closes the log file and names it on standard error if it was written;
    // later messages no longer reach the file.
    void Finish();

private:
    bool OpenFileOnce();
    void WriteToFile(const std::string &line);
    std::string TerminalLine(bool terminal, vellog_0_1_2::vellog::LoggerLevel level, const std::string &loggerName,
                             const std::string &text, std::int64_t timeStamp) const;

    const Settings settings_;
    std::string filePath_; // guarded by mutex_
    std::atomic<bool> fileOutput_{false};
    std::atomic<bool> standardOutput_{false};
    std::atomic<bool> standardError_{false};
    mutable std::mutex mutex_; // one message's writes at a time; guards the file and its name
    platform::UniqueFd<platform::CloseDirectly> file_;
    bool finished_ = false;
};

} // namespace GenTLProducer
