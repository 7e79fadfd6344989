#pragma once

#include <ostream>

#include "logging/component_loggers.h"

namespace V4lX {

// Writes one message on the "V4LX" logger: `compose` streams the text and
// runs only when the level is enabled.
template <typename Compose>
void Log(vellog_0_1_2::vellog::LoggerLevel level, Compose &&compose)
{
    auto logger = GenTLProducer::V4LXLogger();
    if (!logger->IsEnabled(level))
        return;
    std::ostream &stream = logger->GetStream(level);
    compose(stream);
    stream << std::endl;
}

using Level = vellog_0_1_2::vellog::LoggerLevel;

} // namespace V4lX
