#pragma once

#include <cstdint>

namespace sim {

// How a capture node lays one image out in a buffer: `lineCount` lines of
// `lineBytes` image bytes, each starting `bytesPerLine` bytes after the one
// before; what lies between is padding.
struct ImageLayout {
    uint32_t lineBytes = 0;
    uint32_t lineCount = 0;
    uint32_t bytesPerLine = 0;
    uint32_t imageSize = 0;

    bool isPadded() const { return bytesPerLine != lineBytes; }
};

// A capture node's rules for the distance between lines.
struct LineRules {
    // bytesperline is a multiple of this many bytes (DMA line alignment).
    uint32_t alignment = 1;
    // A bytesperline the user asks for that is larger than the line is kept
    // (then aligned); otherwise the driver chooses it alone.
    bool keepsRequestedBytesPerLine = false;
};

// The layout of a `width` x `height` image of a pixel format under a node's
// line rules. A format with a 4:2:0 or 4:2:2 chroma plane counts the chroma
// lines after the luma lines, at the same distance.
ImageLayout LayoutOf(uint32_t fourcc, uint32_t width, uint32_t height, const LineRules &rules = {},
                     uint32_t requestedBytesPerLine = 0);

} // namespace sim
