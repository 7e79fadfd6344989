#pragma once

#include <cstdint>

// Geometry, pixel format and size of one image. The pixel format is a V4L2
// four-character code for a captured frame and a PFNC code for a delivered
// buffer.
struct ImageProperties {
    uint32_t width;
    uint32_t height;
    uint32_t pixelFormat;
    uint64_t bufferSize;
};

// Turns one captured frame into one delivered buffer.
class IImageProcessing {
public:
    virtual ~IImageProcessing() = default;

    // Prepares for frames of `source` delivered as `destination`; throws
    // when the step cannot handle the combination. Process never writes
    // more than destination.bufferSize bytes.
    virtual void Configure(const ImageProperties &srcImageProperties, const ImageProperties &dstImageProperties) = 0;
    // Writes the frame of `length` bytes at `source` into `destination`;
    // true when the destination was written.
    virtual bool Process(const void *source, void *destination, uint64_t length) = 0;
};

// The plain copy: up to the configured destination size.
class CopyProcessing final : public IImageProcessing {
public:
    // std::invalid_argument when the geometries differ; pixel formats are
    // not compared.
    void Configure(const ImageProperties &srcImageProperties, const ImageProperties &dstImageProperties) override;
    // Copies the smaller of `length` and the configured size.
    bool Process(const void *source, void *destination, uint64_t length) override;

private:
    uint64_t copySize_ = 0;
};
