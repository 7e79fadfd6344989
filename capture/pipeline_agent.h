#pragma once

#include <string>

#include "capture/pipeline/platform_pipeline_handler.h"
#include "capture/pipeline_agent_interface.h"

// Merges a camera's size limits with those of the pipeline that captures it,
// and filters pixel formats by what the pipeline delivers.
class PipelineAgent final : public IPipelineAgent {
public:
    // `handler` must outlive the agent (the camera object owns it).
    PipelineAgent(PlatformPipelineHandler *handler, std::string captureDevicePath, std::string cameraDevicePath);

    SizeConstraints GetSizeConstraints(const SizeConstraints &cameraConstraints) override;
    void FilterPixelFormats(const std::vector<bool> &available, const std::vector<uint32_t> &pixelFormats,
                            std::vector<bool> &result) override;

private:
    SizeConstraints PipelineConstraints();

    PlatformPipelineHandler *handler_;
    std::string captureDevicePath_;
    std::string cameraDevicePath_;
};
