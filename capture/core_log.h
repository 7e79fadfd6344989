#pragma once

#include <ostream>

#include "logging/component_loggers.h"

namespace GenTLProducer {

// Writes one message on the "Core" logger: `compose` streams the text and
// runs only when the level is enabled.
template <typename Compose>
void LogCore(vellog_0_1_2::vellog::LoggerLevel level, Compose &&compose)
{
    auto core = CoreLogger();
    if (!core->IsEnabled(level))
        return;
    std::ostream &stream = core->GetStream(level);
    compose(stream);
    stream << std::endl;
}

} // namespace GenTLProducer
