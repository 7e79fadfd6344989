#include "capture/discovery/supported_camera_model.h"

namespace GenTLProducer {

const std::string &SupportedCameraModelName()
{
    static const std::string name = "kwM3800-25xne";
    return name;
}

} // namespace GenTLProducer
