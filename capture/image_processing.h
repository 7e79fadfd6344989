#pragma once

#include <cstdint>

// Geometry, pixel format and size of one image. The pixel format is a V4L2
// four-character code for a captured frame and a PFNC code for a delivered
// buffer. bytesPerLine is the distance from one line's start to the next:
// for a captured frame the driver's, which may include padding; for a
// delivered buffer the packed line. 0: the lines follow one another.
struct ImageProperties {
    uint32_t width;
    uint32_t height;
    uint32_t pixelFormat;
    uint64_t bufferSize;
    uint32_t bytesPerLine = 0;
};

// Turns one captured frame into one delivered buffer.
class IImageProcessing {
public:
    virtual ~IImageProcessing() = default;

    // Prepares for frames of `source` delivered as `destination`; throws
    // when the step cannot handle the combination, padded source lines
    // included. Process never writes more than destination.bufferSize bytes.
    virtual void Configure(const ImageProperties &srcImageProperties, const ImageProperties &dstImageProperties) = 0;
    // Writes the frame of `length` bytes at `source` into `destination`;
    // true when the destination was written.
    virtual bool Process(const void *source, void *destination, uint64_t length) = 0;
    // The bytes the last Process call wrote into its destination (0 when it
    // wrote none): what a consumer's buffer holds of the frame.
    virtual uint64_t WrittenSize() const = 0;
};

// The plain copy: up to the configured destination size. Source lines that
// lie further apart than the destination's are copied one by one, so that
// the destination receives them packed.
class CopyProcessing final : public IImageProcessing {
public:
    // std::invalid_argument when the geometries differ, or when source lines
    // lie closer together than destination lines are long; pixel formats are
    // not compared.
    void Configure(const ImageProperties &srcImageProperties, const ImageProperties &dstImageProperties) override;
    // Copies the smaller of `length` and the configured size; of padded lines,
    // the lines that `length` holds whole.
    bool Process(const void *source, void *destination, uint64_t length) override;
    uint64_t WrittenSize() const override { return writtenSize_; }

private:
    // The bytes written: the lines copied, without their padding.
    uint64_t CopyLines(const unsigned char *source, unsigned char *destination, uint64_t length) const;

    uint64_t copySize_ = 0;
    uint64_t writtenSize_ = 0;
    // Padded source lines: bytes of a line, distance between source lines,
    // and number of lines; a line length of 0 copies in one piece.
    uint64_t lineBytes_ = 0;
    uint64_t sourceBytesPerLine_ = 0;
    uint64_t lineCount_ = 0;
};
