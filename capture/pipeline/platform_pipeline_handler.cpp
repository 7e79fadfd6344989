/*
 * Base-class defaults for the optional hooks: preparing does nothing, widths align to 1, both
 * sizes are unlimited and no quirks apply, so a handler overrides only what differs.
 */
#include "capture/pipeline/platform_pipeline_handler.h"

static_assert(sizeof(PlatformPipelineQuirks) == 2, "the quirks are one 16-bit value");

void PlatformPipelineHandler::PrepareCaptureDevice(std::string_view) {}

uint32_t PlatformPipelineHandler::GetWidthAlignment(const std::string &)
{
    return 1;
}

uint32_t PlatformPipelineHandler::GetMaxWidth()
{
    return kNoLimit;
}

uint32_t PlatformPipelineHandler::GetMaxHeight()
{
    return kNoLimit;
}

PlatformPipelineQuirks PlatformPipelineHandler::GetQuirks() const
{
    return {};
}
