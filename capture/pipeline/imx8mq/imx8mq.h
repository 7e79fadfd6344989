#pragma once

#include "capture/pipeline/platform_pipeline_handler.h"

// i.MX8M Quad: the CSI bridge's capture node carries the camera driver too.
class PlatformPipelineHandlerImx8mq final : public PlatformPipelineHandler {
public:
    static constexpr const char *kName = "imx8mq";
    static constexpr const char *kSocId = "i.MX8MQ";
    static constexpr const char *kCaptureDriver = "mx6s-csi";

    const char *GetName() const override { return kName; }
    std::vector<CameraNodePair> FindPotentialCameraDevices(const V4L2::EnumerateResult &enumeration) override;
    bool IsPixelFormatSupported(uint32_t pfncCode, const std::string &capturePath) override;
};
