#include "isp_registers/core/range_refusal.h"

#include "logging/component_loggers.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace isp {
namespace {

using vellog_0_1_2::vellog::LoggerLevel;

[[noreturn]] void refuse(const std::string &text)
{
    const auto logger = GenTLProducer::CameraModuleLogger();
    if (logger && logger->IsEnabled(LoggerLevel::Error))
        logger->GetStream(LoggerLevel::Error) << text << std::endl;
    throw std::range_error(text);
}

template <typename Number>
std::string composeText(const char *name, Number shown, Number min, Number max)
{
    std::ostringstream text;
    text << name << ": Value " << shown << " outside range " << min << "..." << max << ".";
    return text.str();
}

} // namespace

void refuseInteger(const char *name, std::int64_t shown, std::int64_t min, std::int64_t max)
{
    refuse(composeText(name, shown, min, max));
}

void refuseScaled(const char *name, double shown, double min, double max)
{
    refuse(composeText(name, shown, min, max));
}

} // namespace isp
