#pragma once

#include <cstdint>
#include <optional>

namespace V4lX {

// The V4L2 pixel format captured for a delivered PFNC pixel format, or none
// when the grabber cannot deliver it.
std::optional<uint32_t> CaptureFourccOf(uint32_t pfncCode);

// The lines of a packed image of a captured V4L2 pixel format: bytes of one
// line and number of lines (a 4:2:0 chroma plane adds half as many as the
// image is high).
struct PackedLines {
    uint32_t lineBytes;
    uint32_t lineCount;

    uint64_t imageSize() const { return uint64_t{lineBytes} * lineCount; }
};

// None for a format the grabber does not capture.
std::optional<PackedLines> PackedLinesOf(uint32_t fourcc, uint32_t width, uint32_t height);

} // namespace V4lX
