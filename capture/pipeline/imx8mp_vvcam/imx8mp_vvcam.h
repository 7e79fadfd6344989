#pragma once

#include "capture/pipeline/platform_pipeline_handler.h"

// i.MX8M Plus through the ISP's VVCam driver, whose capture node carries the
// camera driver too.
class PlatformPipelineHandlerImx8mpVvcam final : public PlatformPipelineHandler {
public:
    const char *GetName() const override { return "imx8mp-vvcam"; }
    std::vector<CameraNodePair> FindPotentialCameraDevices(const V4L2::EnumerateResult &enumeration) override;
    // 1920 x 1080 while the ISP serves two cameras or a camera off CSI port 0.
    uint32_t GetMaxWidth() override;
    uint32_t GetMaxHeight() override;
    bool IsPixelFormatSupported(uint32_t pfncCode, const std::string &capturePath) override;
    PlatformPipelineQuirks GetQuirks() const override { return PlatformPipelineQuirks::FromValue(0x0001); }

private:
    static bool IsIspShared();
};
