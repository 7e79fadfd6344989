#pragma once

#include <memory>
#include <ostream>
#include <sstream>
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

// The lines about one device on a component logger: what names a camera or
// its stream in the log. Each starts with "<device>: " (nothing for an
// unnamed device), except those whose own words already name the device.
class DeviceLog {
public:
    DeviceLog(ComponentLogger logger, std::string device) : logger_(logger), device_(std::move(device)) {}

    template <typename Compose>
    void operator()(LogLevel level, Compose &&compose) const
    {
        LogLine(logger_, level, [&](std::ostream &out) {
            if (!device_.empty())
                out << device_ << ": ";
            compose(out);
        });
    }

    // One line of `parts` streamed in order, from the stream's default
    // format.
    template <typename... Parts>
    void Write(LogLevel level, const Parts &...parts) const
    {
        (*this)(level, [&](std::ostream &out) {
            std::ostringstream text;
            (text << ... << parts);
            out << text.str();
        });
    }

    bool IsEnabled(LogLevel level) const { return logger_()->IsEnabled(level); }
    const std::string &Device() const { return device_; }

    // A line whose text names the device itself.
    template <typename Compose>
    void WithNodeInText(LogLevel level, Compose &&compose) const
    {
        LogLine(logger_, level, std::forward<Compose>(compose));
    }

private:
    ComponentLogger logger_;
    std::string device_;
};

} // namespace GenTLProducer
