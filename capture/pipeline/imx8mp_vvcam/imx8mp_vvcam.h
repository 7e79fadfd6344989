#pragma once

#include "capture/pipeline/platform_pipeline_handler.h"

// i.MX8M Plus through the ISP's VVCam driver, whose capture node carries the
// camera driver too.
class PlatformPipelineHandlerImx8mpVvcam final : public PlatformPipelineHandler {
public:
    static constexpr const char *kName = "imx8mp-vvcam";
    static constexpr const char *kCaptureDriver = "viv_v4l2_device";
    // The limits while the ISP serves two cameras or a camera off CSI port 0.
    static constexpr uint32_t kSharedIspMaxWidth = 1920;
    static constexpr uint32_t kSharedIspMaxHeight = 1080;
    // The capture node is driven with single-planar buffers.
    static constexpr PlatformPipelineQuirks kQuirks{1, 0};

    const char *GetName() const override { return kName; }
    std::vector<CameraNodePair> FindPotentialCameraDevices(const V4L2::EnumerateResult &enumeration) override;
    uint32_t GetMaxWidth() override;
    uint32_t GetMaxHeight() override;
    bool IsPixelFormatSupported(uint32_t pfncCode, const std::string &capturePath) override;
    PlatformPipelineQuirks GetQuirks() const override { return kQuirks; }

private:
    static bool IsIspShared();
};
