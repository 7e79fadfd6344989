#include "logging/component_loggers.h"

namespace GenTLProducer {

namespace {

using vellog_0_1_2::vellog::GetGenTLProducerChildLogger;
using vellog_0_1_2::vellog::GetGenTLProducerLogger;
using vellog_0_1_2::vellog::Logger;
using vellog_0_1_2::vellog::LoggerLevel;

// Set when the handles are released at unload; a plain flag so that it stays
// readable by code that runs after that.
bool handlesReleased = false;

struct ComponentLoggers {
    ComponentLoggers()
        : root(GetGenTLProducerLogger()), cameraModule(GetGenTLProducerChildLogger("CameraModule")),
          core(GetGenTLProducerChildLogger("Core")), vvCam(GetGenTLProducerChildLogger("VVCam")),
          v4lx(GetGenTLProducerChildLogger("V4LX")), g2d(GetGenTLProducerChildLogger("V4LX::G2D"))
    {
    }
    ~ComponentLoggers() { handlesReleased = true; }

    // Released in the reverse order at unload.
    std::shared_ptr<Logger> root;
    std::shared_ptr<Logger> cameraModule;
    std::shared_ptr<Logger> core;
    std::shared_ptr<Logger> vvCam;
    std::shared_ptr<Logger> v4lx;
    std::shared_ptr<Logger> g2d;
};

const ComponentLoggers &Handles()
{
    static const ComponentLoggers handles;
    return handles;
}

std::shared_ptr<Logger> Handle(std::shared_ptr<Logger> ComponentLoggers::*member, const char *nameSpace,
                               const char *name)
{
    if (handlesReleased)
        return std::make_shared<Logger>(nameSpace, name, LoggerLevel::Warning);
    return Handles().*member;
}

} // namespace

std::shared_ptr<Logger> ProducerRootLogger()
{
    return Handle(&ComponentLoggers::root, "", "GenTLProducer");
}

std::shared_ptr<Logger> CameraModuleLogger()
{
    return Handle(&ComponentLoggers::cameraModule, "GenTLProducer", "CameraModule");
}

std::shared_ptr<Logger> CoreLogger()
{
    return Handle(&ComponentLoggers::core, "GenTLProducer", "Core");
}

std::shared_ptr<Logger> VVCamLogger()
{
    return Handle(&ComponentLoggers::vvCam, "GenTLProducer", "VVCam");
}

std::shared_ptr<Logger> V4LXLogger()
{
    return Handle(&ComponentLoggers::v4lx, "GenTLProducer", "V4LX");
}

std::shared_ptr<Logger> G2DLogger()
{
    return Handle(&ComponentLoggers::g2d, "GenTLProducer::V4LX", "G2D");
}

} // namespace GenTLProducer
