#include "capture/pipeline/imx8mp_isi/imx8mp_isi.h"

#include <stdexcept>

#include "capture/pfnc.h"
#include "capture/pipeline/board_probes.h"

namespace {

// Sensor, CSI receiver, ISI channel, capture node.
constexpr int kHopsToCapture = 3;

const V4L2::MediaDevice *findIsiMediaDevice(const V4L2::EnumerateResult &enumeration)
{
    for (const V4L2::MediaDevice &device : enumeration.mediaDevices)
        if (device.GetDriverName() == PlatformPipelineHandlerImx8mpIsi::kMediaDriver)
            return &device;
    return nullptr;
}

bool isCameraOfOurDriver(const V4L2::MediaEntity &entity)
{
    const std::string &name = entity.GetName();
    const std::string prefix = PlatformPipelineHandlerImx8mpIsi::kSensorPrefix;
    return entity.IsCameraSensor() && entity.GetInterface() && name.compare(0, prefix.size(), prefix) == 0;
}

// The entity that the first source pad feeds. A receiver's output is linked
// to every ISI channel, and only the link that the device tree routes is
// enabled: frames travel over that one.
const V4L2::MediaEntity &downstreamOf(const V4L2::MediaEntity &entity)
{
    for (const V4L2::MediaPad *pad : entity.GetPads()) {
        if (pad->GetDirection() != V4L2::MediaPad::Direction::Source)
            continue;
        for (const V4L2::MediaLink *link : pad->GetLinks())
            if (link->IsEnabled())
                return *link->GetSink()->GetEntity();
        throw std::runtime_error("pad has invalid link count");
    }
    throw std::runtime_error("First source pad not found");
}

std::string nodePathOf(const V4L2::MediaEntity &entity)
{
    return V4L2::ResolveCharDeviceNode(entity.GetInterface()->major, entity.GetInterface()->minor);
}

} // namespace

std::vector<CameraNodePair>
PlatformPipelineHandlerImx8mpIsi::FindPotentialCameraDevices(const V4L2::EnumerateResult &enumeration)
{
    const V4L2::MediaDevice *device = findIsiMediaDevice(enumeration);
    if (device == nullptr)
        return {};

    std::vector<CameraNodePair> pairs;
    for (const V4L2::MediaEntity *sensor : device->GetEntities()) {
        if (!isCameraOfOurDriver(*sensor))
            continue;
        std::string cameraPath = nodePathOf(*sensor);
        const V4L2::MediaEntity *entity = sensor;
        for (int hop = 0; hop < kHopsToCapture; ++hop)
            entity = &downstreamOf(*entity);
        if (!entity->GetInterface())
            throw std::runtime_error("capture device has no interface");
        pairs.emplace_back(nodePathOf(*entity), std::move(cameraPath));
    }
    return pairs;
}

uint32_t PlatformPipelineHandlerImx8mpIsi::GetMaxWidth()
{
    return ReadCsiIdFromDeviceTree("veltra_camera") == 1u ? kMaxWidthAlone : kMaxWidthShared;
}

bool PlatformPipelineHandlerImx8mpIsi::IsPixelFormatSupported(uint32_t pfncCode, const std::string &)
{
    return pfncCode == Pfnc::YUV422_8;
}
