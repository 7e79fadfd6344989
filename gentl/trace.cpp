#include "gentl/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

struct TraceSettings {
    uint32_t flags;
    int32_t level;
};

// Written only here, at load; read without a lock afterwards.
const TraceSettings settings = {
    static_cast<uint32_t>(ReadTraceSetting("GENTL_TRACE_FLAGS")),
    ReadTraceSetting("GENTL_TRACE_LEVEL"),
};

} // namespace

int32_t ReadTraceSetting(const char *name)
{
    const char *text = std::getenv(name);
    if (text == nullptr)
        return 0;
    int value = 0;
    if (std::sscanf(text, "%i", &value) != 1)
        return 0;
    return value;
}

uint32_t TraceFlags()
{
    return settings.flags;
}

int32_t TraceLevel()
{
    return settings.level;
}

bool IsTraceEnabled(uint32_t flag, uint32_t minimumLevel)
{
    return (settings.flags & flag) != 0 && static_cast<uint32_t>(settings.level) >= minimumLevel;
}

void TraceLine(const char *format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
}

std::string FormatString(const char *format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}
