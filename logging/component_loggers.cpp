#include "logging/component_loggers.h"

#include "platform/never_destroyed.h"

namespace GenTLProducer {

namespace {

using vellog_0_1_2::vellog::GetGenTLProducerChildLogger;
using vellog_0_1_2::vellog::GetGenTLProducerLogger;
using vellog_0_1_2::vellog::Logger;

struct ComponentLoggers {
    ComponentLoggers()
        : root(GetGenTLProducerLogger()), cameraModule(GetGenTLProducerChildLogger("CameraModule")),
          core(GetGenTLProducerChildLogger("Core")), vvCam(GetGenTLProducerChildLogger("VVCam")),
          v4lx(GetGenTLProducerChildLogger("V4LX")), g2d(GetGenTLProducerChildLogger("V4LX::G2D"))
    {
    }

    std::shared_ptr<Logger> root;
    std::shared_ptr<Logger> cameraModule;
    std::shared_ptr<Logger> core;
    std::shared_ptr<Logger> vvCam;
    std::shared_ptr<Logger> v4lx;
    std::shared_ptr<Logger> g2d;
};

// Never destroyed: a library thread or a consumer's call may still log while
// the process ends.
const ComponentLoggers &Handles()
{
    static platform::NeverDestroyed<const ComponentLoggers> handles;
    return handles.get();
}

} // namespace

std::shared_ptr<Logger> ProducerRootLogger()
{
    return Handles().root;
}

std::shared_ptr<Logger> CameraModuleLogger()
{
    return Handles().cameraModule;
}

std::shared_ptr<Logger> CoreLogger()
{
    return Handles().core;
}

std::shared_ptr<Logger> VVCamLogger()
{
    return Handles().vvCam;
}

std::shared_ptr<Logger> V4LXLogger()
{
    return Handles().v4lx;
}

std::shared_ptr<Logger> G2DLogger()
{
    return Handles().g2d;
}

} // namespace GenTLProducer
