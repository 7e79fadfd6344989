#pragma once

#include "capture/pipeline/platform_pipeline_handler.h"

// i.MX8M Quad: the CSI bridge's capture node carries the camera driver too.
class PlatformPipelineHandlerImx8mq final : public PlatformPipelineHandler {
public:
    const char *GetName() const override { return "imx8mq"; }
    std::vector<CameraNodePair> FindPotentialCameraDevices(const V4L2::EnumerateResult &enumeration) override;
    bool IsPixelFormatSupported(uint32_t pfncCode, const std::string &capturePath) override;
};
