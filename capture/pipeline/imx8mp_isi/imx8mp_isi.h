#pragma once

#include "capture/pipeline/platform_pipeline_handler.h"

// i.MX8M Plus through the Image Sensing Interface: the camera driver is the
// sensor's sub-device, the capture node sits three hops downstream of it.
class PlatformPipelineHandlerImx8mpIsi final : public PlatformPipelineHandler {
public:
    const char *GetName() const override { return "imx8mp-isi"; }
    std::vector<CameraNodePair> FindPotentialCameraDevices(const V4L2::EnumerateResult &enumeration) override;
    // 4096 when a single camera on CSI port 0 has the ISI to itself, else 2048.
    uint32_t GetMaxWidth() override;
    bool IsPixelFormatSupported(uint32_t pfncCode, const std::string &capturePath) override;
};
