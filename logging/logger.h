#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "logging/logger_level.h"
#include "logging/logging_message.h"
#include "logging/logging_stream.h"
#include "logging/per_thread.h"

namespace vellog_0_1_2::vellog {

// A named logger in a tree of loggers. A root has an empty namespace; every
// other logger is named by the path from its root with "::" between the
// segments. Level changes and new callbacks reach the whole subtree.
//
// Writing a message:
//     if (logger->IsEnabled(LoggerLevel::Info))
//         logger->GetStream(LoggerLevel::Info) << "text " << value << std::endl;
// The std::endl ends the message; its newline is not part of the text.
class Logger {
public:
    Logger(std::string nameSpace, std::string name, LoggerLevel level);
    ~Logger();
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    std::string GetFullName() const;

    bool IsEnabled(LoggerLevel level) const { return level_.load(std::memory_order_relaxed) >= level; }
    LoggerLevel GetLoggerLevel() const { return level_.load(std::memory_order_relaxed); }

    // The calling thread's stream of `level`, or a stream that discards
    // everything when the level is not enabled.
    std::ostream &GetStream(LoggerLevel level);

    // Set on this logger and all its descendants.
    void SetLoggerLevel(LoggerLevel level);
    void SetCallback(const LoggingCallback &callback);

    // The logger at the end of the path below this one, created where
    // missing; a new logger takes its parent's level and callback.
    // std::invalid_argument for an empty path.
    std::shared_ptr<Logger> GetOrCreateChild(const std::vector<std::string_view> &path);
    // A new child; an existing child of that name stays in the tree.
    std::shared_ptr<Logger> CreateChild(std::string_view name);
    // As GetOrCreateChild with a path of "::"-separated segments;
    // std::invalid_argument("received empty string") for an empty path.
    std::shared_ptr<Logger> FindLogger(std::string_view path);

private:
    std::shared_ptr<Logger> MakeChild(std::string_view name) const;
    LoggingStream &StreamOf(LoggerLevel level) const;

    std::atomic<LoggerLevel> level_;
    const std::string namespace_;
    const std::string name_;
    PerThread<std::ostream> discardStreams_;
    std::unordered_map<LoggerLevel, std::unique_ptr<LoggingStream>> streams_;
    std::mutex childrenMutex_;
    std::map<std::string, std::shared_ptr<Logger>, std::less<>> children_;
};

// The root "GenTLProducer" of the producer's logger tree, made on first use.
const std::shared_ptr<Logger> &GetGenTLProducerLogger();

// The logger at the "::"-separated path below the root (created where
// missing); the root itself for an empty path. Empty segments are kept.
std::shared_ptr<Logger> GetGenTLProducerChildLogger(std::string_view path);

// Splits at every separator; empty pieces are kept ("a::::b" gives a, "", b).
std::vector<std::string_view> SplitKeepingEmpty(std::string_view text, std::string_view separator);

} // namespace vellog_0_1_2::vellog
