#pragma once

#include "capture/pipeline/platform_pipeline_handler.h"

// The fallback for boards no board handler knows: a camera sensor linked to
// a V4L2 capture node in any media graph.
class PlatformPipelineHandlerSimple final : public PlatformPipelineHandler {
public:
    static constexpr const char *kName = "simple";

    const char *GetName() const override { return kName; }
    std::vector<CameraNodePair> FindPotentialCameraDevices(const V4L2::EnumerateResult &enumeration) override;
    bool IsPixelFormatSupported(uint32_t, const std::string &) override { return true; }
};
