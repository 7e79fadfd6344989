#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

#include "logging/device_log.h"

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

// Gives a part of the camera module its lines on the camera module's logger,
// each naming the module's device ("<device>: "; nothing for an unnamed
// one), their parts streamed in order from the stream's default format.
class DeviceLogging {
protected:
    explicit DeviceLogging(std::string device) : log_(GenTLProducer::CameraModuleLogger, std::move(device)) {}

    template <typename... Parts>
    void log(LoggerLevel level, const Parts &...parts) const
    {
        log_.Write(level, parts...);
    }
    bool enabled(LoggerLevel level) const { return log_.IsEnabled(level); }
    const GenTLProducer::DeviceLog &deviceLog() const { return log_; }

private:
    GenTLProducer::DeviceLog log_;
};

} // namespace camera_module_log
