#pragma once

#include <cstdint>
#include <ostream>
#include <sstream>

#include "logging/component_loggers.h"

namespace camera_module_log {

using vellog_0_1_2::vellog::LoggerLevel;

// A number in lower-case hexadecimal without leading zeros.
struct Hex {
    std::uint64_t value;
};

inline std::ostream &operator<<(std::ostream &stream, Hex hex)
{
    const auto flags = stream.flags();
    stream << std::hex << hex.value;
    stream.flags(flags);
    return stream;
}

// Whether the camera module's logger emits messages of this level.
inline bool enabled(LoggerLevel level)
{
    const auto logger = GenTLProducer::CameraModuleLogger();
    return logger && logger->IsEnabled(level);
}

// One message on the camera module's logger, its parts streamed in order;
// each message starts from the stream's default format.
template <typename... Parts>
void log(LoggerLevel level, const Parts &...parts)
{
    const auto logger = GenTLProducer::CameraModuleLogger();
    if (!logger || !logger->IsEnabled(level))
        return;
    std::ostringstream text;
    (text << ... << parts);
    logger->GetStream(level) << text.str() << std::endl;
}

} // namespace camera_module_log
