#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "logging/component_loggers.h"

namespace GenTLProducer {

using LogLevel = vellog_0_1_2::vellog::LoggerLevel;
// One of the component loggers, e.g. CoreLogger or V4LXLogger.
using ComponentLogger = std::shared_ptr<vellog_0_1_2::vellog::Logger> (*)();

// Writes one line on `logger`: `compose` streams the text and runs only when
// the level is enabled.
template <typename Compose>
void LogLine(ComponentLogger logger, LogLevel level, Compose &&compose)
{
    auto target = logger();
    if (!target->IsEnabled(level))
        return;
    std::ostream &stream = target->GetStream(level);
    compose(stream);
    stream << std::endl;
}

// One line on the "Core" logger.
template <typename Compose>
void LogCore(LogLevel level, Compose &&compose)
{
    LogLine(CoreLogger, level, std::forward<Compose>(compose));
}

// The lines about one device node on a component logger. Each starts with
// "<node>: ", except those whose own words already name the node.
class DeviceLog {
public:
    DeviceLog(ComponentLogger logger, std::string node) : logger_(logger), node_(std::move(node)) {}

    template <typename Compose>
    void operator()(LogLevel level, Compose &&compose) const
    {
        LogLine(logger_, level, [&](std::ostream &out) {
            out << node_ << ": ";
            compose(out);
        });
    }

    // A line whose text names the node itself.
    template <typename Compose>
    void WithNodeInText(LogLevel level, Compose &&compose) const
    {
        LogLine(logger_, level, std::forward<Compose>(compose));
    }

private:
    ComponentLogger logger_;
    std::string node_;
};

} // namespace GenTLProducer
