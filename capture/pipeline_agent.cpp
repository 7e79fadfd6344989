/*
 * Answers the register map's size and pixel-format questions for one camera by combining the
 * camera's own limits with those of the platform handler. PipelineConstraints asks the handler for
 * its maximum sizes and its width alignment, GetSizeConstraints intersects width and height
 * separately, and FilterPixelFormats asks the handler about each format in turn. The handler is
 * borrowed, never owned.
 */
#include "capture/pipeline_agent.h"

#include <algorithm>

#include "capture/integer_utilities.h"

namespace {

struct Range {
    uint32_t minimum;
    uint32_t maximum;
    uint32_t increment;
};

// Every size of the result lies in both ranges and on both increments. When
// no 32-bit size can satisfy both increments, or the smallest one that does
// lies beyond 32 bits, no size is valid: everything is 0.
Range intersect(const Range &camera, const Range &pipeline)
{
    const Range noSize = {0, 0, 0};
    uint32_t minimum = std::max(camera.minimum, pipeline.minimum);
    uint32_t maximum = std::min(camera.maximum, pipeline.maximum);
    // The common step must be a multiple of both increments, so the least common multiple is used;
    // a camera step of 4 and a pipeline step of 256 give 256.
    uint32_t increment = LeastCommonMultiple(camera.increment, pipeline.increment);
    if (increment == 0)
        return noSize;
    uint32_t roundedMinimum = RoundUpToMultiple(minimum, increment);
    // A nonzero minimum that rounds up to 0 has wrapped past 32 bits, which is the case where no
    // valid size exists.
    if (roundedMinimum == 0 && minimum != 0)
        return noSize;
    // Example: camera {16, 4000, 4} and pipeline {1, 0xFFFFFFFF, 256} give minimum 16 and maximum
    // 4000 with step 256, so the result is {256, 3840, 256}.
    return {roundedMinimum, RoundDownToMultiple(maximum, increment), increment};
}

} // namespace

PipelineAgent::PipelineAgent(PlatformPipelineHandler *handler, std::string captureDevicePath,
                             std::string cameraDevicePath)
    : handler_(handler), captureDevicePath_(std::move(captureDevicePath)),
      cameraDevicePath_(std::move(cameraDevicePath))
{
}

SizeConstraints PipelineAgent::PipelineConstraints()
{
    SizeConstraints pipeline{};
    pipeline.maxWidth = handler_->GetMaxWidth();
    pipeline.widthIncrement = handler_->GetWidthAlignment(captureDevicePath_);
    pipeline.maxHeight = handler_->GetMaxHeight();
    // The pipeline sets no lower bound and no height step, so only its maximums and its width
    // alignment narrow the camera's range.
    pipeline.minWidth = 1;
    pipeline.minHeight = 1;
    pipeline.heightIncrement = 1;
    return pipeline;
}

SizeConstraints PipelineAgent::GetSizeConstraints(const SizeConstraints &camera)
{
    SizeConstraints pipeline = PipelineConstraints();
    Range width = intersect({camera.minWidth, camera.maxWidth, camera.widthIncrement},
                            {pipeline.minWidth, pipeline.maxWidth, pipeline.widthIncrement});
    Range height = intersect({camera.minHeight, camera.maxHeight, camera.heightIncrement},
                             {pipeline.minHeight, pipeline.maxHeight, pipeline.heightIncrement});
    return {width.minimum, width.maximum, width.increment, height.minimum, height.maximum, height.increment};
}

void PipelineAgent::FilterPixelFormats(const std::vector<bool> &available, const std::vector<uint32_t> &pixelFormats,
                                       std::vector<bool> &result)
{
    // The loop stops at the shortest of the three lists, so entries of result beyond that length
    // keep their previous values.
    for (std::size_t i = 0; i < available.size() && i < pixelFormats.size() && i < result.size(); ++i)
        result[i] = available[i] && handler_->IsPixelFormatSupported(pixelFormats[i], captureDevicePath_);
}
