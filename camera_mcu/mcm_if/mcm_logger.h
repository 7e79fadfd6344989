#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "logging/logger_level.h"
#include "logging/logger_tree.h"

// The microcontroller stack's logging front end: a logger tree of its own
// under the root "McmIF", kept apart from the producer's tree.
namespace McmIF {

using vellog_0_1_2::vellog::LoggerLevel;

struct LoggingMessage {
    LoggerLevel level;
    std::string loggerName; // full name, e.g. "McmIF::BusDevice::I2C"
    std::string text;
    std::int64_t timeStamp; // microseconds since the Unix epoch (system clock)
};

class LoggerImpl;

// A handle on one logger of the tree. Several handles may refer to one
// logger. Writing a message:
//     if (logger->isEnabled(LoggerLevel::Error))
//         logger->stream(LoggerLevel::Error) << "text" << std::endl;
class Logger {
public:
    explicit Logger(std::shared_ptr<LoggerImpl> impl);

    bool isEnabled(LoggerLevel level) const;
    // The calling thread's stream of the level, or a discarding stream when
    // the level is not enabled.
    std::ostream &stream(LoggerLevel level) const;
    // Sets the level of this logger and of all its descendants.
    void setLevel(LoggerLevel level);

private:
    std::shared_ptr<LoggerImpl> impl_;
};

// A handle on "McmIF::" + name ("BusDevice::I2C"), made if missing; the root
// for an empty name.
std::shared_ptr<Logger> createLogger(const std::string &name);
std::shared_ptr<Logger> createRootLogger();

namespace Logging {

// "McmIF".
std::string GetRootLoggerName();

// Routes the messages of every logger of the tree, present and future, to
// the callback.
void SetCallback(std::function<void(LoggingMessage)> callback);

// Sets the level of the named logger and its descendants. The name may start
// with "McmIF::" (or be "McmIF" or empty for the root).
void SetLoggerLevel(const std::string &name, LoggerLevel level);

// The tree as the producer's logging takes it: levels by SetLoggerLevel,
// messages to a callback of the logging library. It holds the root, so the
// tree stays usable for as long as the returned object lives.
vellog_0_1_2::vellog::LoggerTree Tree();

} // namespace Logging

} // namespace McmIF

// Compatible when the majors are equal and the connected minor is at least
// the required one. An incompatibility is logged at Error on the McmIF root.
bool IsMcmVersionCompatible(int requiredMajor, int requiredMinor, int connectedMajor, int connectedMinor);
