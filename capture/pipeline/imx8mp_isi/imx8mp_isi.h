#pragma once

#include "capture/pipeline/platform_pipeline_handler.h"

// i.MX8M Plus through the Image Sensing Interface: the camera driver is the
// sensor's sub-device, the capture node sits three hops downstream of it.
class PlatformPipelineHandlerImx8mpIsi final : public PlatformPipelineHandler {
public:
    static constexpr const char *kName = "imx8mp-isi";
    static constexpr const char *kMediaDriver = "mxc-md";
    // The sensor entities of the camera driver: "<prefix><bus>-<address>".
    static constexpr const char *kSensorPrefix = "veltra-camera ";
    // A single camera on CSI port 0 has the ISI to itself.
    static constexpr uint32_t kMaxWidthAlone = 4096;
    static constexpr uint32_t kMaxWidthShared = 2048;

    const char *GetName() const override { return kName; }
    std::vector<CameraNodePair> FindPotentialCameraDevices(const V4L2::EnumerateResult &enumeration) override;
    uint32_t GetMaxWidth() override;
    bool IsPixelFormatSupported(uint32_t pfncCode, const std::string &capturePath) override;
};
