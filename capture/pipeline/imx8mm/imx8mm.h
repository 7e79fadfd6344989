#pragma once

#include "capture/pipeline/platform_pipeline_handler.h"

// i.MX8M Mini: the CSI bridge's capture node carries the camera driver too.
class PlatformPipelineHandlerImx8mm final : public PlatformPipelineHandler {
public:
    static constexpr const char *kName = "imx8mm";
    static constexpr const char *kSocId = "i.MX8MM";
    static constexpr const char *kCaptureDriver = "mx6s-csi";
    // The camera module converts the ISP's YUV 4:2:0 output.
    static constexpr PlatformPipelineQuirks kQuirks{0, 1};

    const char *GetName() const override { return kName; }
    std::vector<CameraNodePair> FindPotentialCameraDevices(const V4L2::EnumerateResult &enumeration) override;
    bool IsPixelFormatSupported(uint32_t pfncCode, const std::string &capturePath) override;
    PlatformPipelineQuirks GetQuirks() const override { return kQuirks; }
};
