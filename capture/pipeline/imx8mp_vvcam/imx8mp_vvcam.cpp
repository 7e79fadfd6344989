#include "capture/pipeline/imx8mp_vvcam/imx8mp_vvcam.h"

#include "capture/pfnc.h"
#include "capture/pipeline/board_probes.h"

std::vector<CameraNodePair>
PlatformPipelineHandlerImx8mpVvcam::FindPotentialCameraDevices(const V4L2::EnumerateResult &enumeration)
{
    return PairsOfVideoNodesOfDriver(enumeration, kCaptureDriver);
}

bool PlatformPipelineHandlerImx8mpVvcam::IsIspShared()
{
    std::optional<uint32_t> csiId = ReadCsiIdFromDeviceTree("veltra_camera_vvcam");
    return csiId == 0u || csiId == 2u;
}

uint32_t PlatformPipelineHandlerImx8mpVvcam::GetMaxWidth()
{
    return IsIspShared() ? kSharedIspMaxWidth : kNoLimit;
}

uint32_t PlatformPipelineHandlerImx8mpVvcam::GetMaxHeight()
{
    return IsIspShared() ? kSharedIspMaxHeight : kNoLimit;
}

bool PlatformPipelineHandlerImx8mpVvcam::IsPixelFormatSupported(uint32_t pfncCode, const std::string &)
{
    return pfncCode == Pfnc::YUV422_8;
}
