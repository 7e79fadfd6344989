#pragma once

#include <functional>
#include <string>

#include "logging/logger_level.h"
#include "logging/logging_message.h"

namespace vellog_0_1_2::vellog {

// The logger tree of another library (the microcontroller stack's), as that
// library hands it to the producer's logging: LOGLEVEL then sets its levels
// and the producer's sinks receive its messages.
struct LoggerTree {
    // The full name of the tree's root, e.g. "McmIF".
    std::string rootName;
    // Sets the level of the named logger and of its descendants; the empty
    // name is the root. The name may start with the root's name.
    std::function<void(const std::string &name, LoggerLevel level)> setLevel;
    // Routes the messages of every logger of the tree, present and future, to
    // the callback.
    std::function<void(LoggingCallback callback)> setCallback;
};

} // namespace vellog_0_1_2::vellog
