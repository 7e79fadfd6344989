#pragma once

#include <cstdint>

#include "capture/image_processing.h"

// Rewrites the ISP's line-interleaved YUV 4:2:0 frame into NV12.
//
// The captured frame is height/2 line pairs of 3 * width bytes: the width
// luma bytes of the even line, then the odd line as groups (Cb, Y, Cr, Y)
// per two pixels, whose chroma the pair of lines shares. The delivered frame
// is the luma plane of width * height bytes followed by the interleaved
// (Cb, Cr) plane of width * height / 2 bytes.
class Yuv420ImageProcessing final : public IImageProcessing {
public:
    // Takes the geometry from the destination. Throws std::invalid_argument,
    // keeping the previous configuration, when the width or the height is
    // odd or when either buffer is smaller than 1.5 * width * height bytes.
    void Configure(const ImageProperties &srcImageProperties, const ImageProperties &dstImageProperties) override;
    // Converts a frame of exactly the configured source size; copies a frame
    // of any other length, at most the configured destination size. False,
    // with nothing written, before the first successful Configure.
    bool Process(const void *source, void *destination, uint64_t length) override;
    uint64_t WrittenSize() const override { return writtenSize_; }

private:
    void ConvertFrame(const uint8_t *source, uint8_t *destination) const;

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint64_t destinationSize_ = 0;
    uint64_t sourceSize_ = 0;
    bool configured_ = false;
    uint64_t writtenSize_ = 0;
};
