#pragma once

#include <cstdint>
#include <memory>

#include "capture/image_processing.h"

// The camera module's post-processing: chooses, at every Configure, one of
// two steps by the pair of pixel formats and sends every frame through it.
//
// The copy step serves the 4:2:2 formats and any pair it does not know; the
// second step serves NV12 and is either the YUV 4:2:0 conversion or another
// copy, as the capture pipeline needs.
class AP1302ImageProcessing final : public IImageProcessing {
public:
    // Takes both steps; std::invalid_argument when either is missing.
    AP1302ImageProcessing(std::unique_ptr<IImageProcessing> copyProcessing,
                          std::unique_ptr<IImageProcessing> yuv420Processing);

    // The step for the destination's PFNC code and the source's V4L2 fourcc.
    IImageProcessing *SelectProcessing(const ImageProperties &srcImageProperties,
                                       const ImageProperties &dstImageProperties) const;

    // Configures the selected step and makes it the active one; when the step
    // throws, no step is active until the next successful Configure.
    void Configure(const ImageProperties &srcImageProperties, const ImageProperties &dstImageProperties) override;
    // The active step's result; false, with nothing written, when no step is
    // active.
    bool Process(const void *source, void *destination, uint64_t length) override;
    // The active step's; 0 when no step is active.
    uint64_t WrittenSize() const override;

private:
    // Declared in this order so that the second step is destroyed first.
    std::unique_ptr<IImageProcessing> copyProcessing_;
    std::unique_ptr<IImageProcessing> yuv420Processing_;
    IImageProcessing *activeProcessing_ = nullptr;
};
