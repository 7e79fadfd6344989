#pragma once

#include "capture/pipeline/platform_pipeline_handler.h"

// i.MX8M Mini: the CSI bridge's capture node carries the camera driver too.
class PlatformPipelineHandlerImx8mm final : public PlatformPipelineHandler {
public:
    const char *GetName() const override { return "imx8mm"; }
    std::vector<CameraNodePair> FindPotentialCameraDevices(const V4L2::EnumerateResult &enumeration) override;
    bool IsPixelFormatSupported(uint32_t pfncCode, const std::string &capturePath) override;
    PlatformPipelineQuirks GetQuirks() const override { return PlatformPipelineQuirks::FromValue(0x0100); }
};
