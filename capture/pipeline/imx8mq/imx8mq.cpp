#include "capture/pipeline/imx8mq/imx8mq.h"

#include "capture/pfnc.h"
#include "capture/pipeline/board_probes.h"

std::vector<CameraNodePair>
PlatformPipelineHandlerImx8mq::FindPotentialCameraDevices(const V4L2::EnumerateResult &enumeration)
{
    if (ReadSocId() != kSocId)
        return {};
    return PairsOfVideoNodesOfDriver(enumeration, kCaptureDriver);
}

bool PlatformPipelineHandlerImx8mq::IsPixelFormatSupported(uint32_t pfncCode, const std::string &)
{
    switch (pfncCode) {
    case Pfnc::Mono10:
    case Pfnc::Mono12:
    case Pfnc::BayerGR10:
    case Pfnc::BayerGR12:
    case Pfnc::YUV422_8_UYVY:
        return true;
    default:
        return false;
    }
}
