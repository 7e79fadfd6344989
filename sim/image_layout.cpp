#include "sim/image_layout.h"

#include <linux/videodev2.h>

#include <algorithm>

namespace sim {
namespace {

// The largest bytesperline the simulated DMA engines can address.
constexpr uint32_t kMaxBytesPerLine = 65535;

struct FormatGeometry {
    uint32_t fourcc;
    uint32_t bitsPerPixel;    // of a line (the luma line of a semi-planar format)
    uint32_t halfLinesPerRow; // 2: one line per row; 3: 4:2:0 chroma; 4: 4:2:2 chroma
};

constexpr FormatGeometry kGeometries[] = {
    {V4L2_PIX_FMT_GREY, 8, 2},      {V4L2_PIX_FMT_SBGGR8, 8, 2},    {V4L2_PIX_FMT_SGRBG8, 8, 2},
    {V4L2_PIX_FMT_SBGGR10P, 10, 2}, {V4L2_PIX_FMT_Y10BPACK, 10, 2}, {V4L2_PIX_FMT_SBGGR12P, 12, 2},
    {V4L2_PIX_FMT_NV12, 8, 3},      {V4L2_PIX_FMT_NV21, 8, 3},      {V4L2_PIX_FMT_NV16, 8, 4},
    {V4L2_PIX_FMT_RGB24, 24, 2},    {V4L2_PIX_FMT_BGR24, 24, 2},    {V4L2_PIX_FMT_XRGB32, 32, 2},
    {V4L2_PIX_FMT_XBGR32, 32, 2},   {V4L2_PIX_FMT_YUV32, 32, 2},
};

// Two bytes a pixel: packed YUV 4:2:2, RGB565, and raw formats of 10 to 16
// bits in 16-bit containers.
constexpr FormatGeometry kTwoBytesAPixel = {0, 16, 2};

const FormatGeometry &geometryOf(uint32_t fourcc)
{
    for (const FormatGeometry &geometry : kGeometries)
        if (geometry.fourcc == fourcc)
            return geometry;
    return kTwoBytesAPixel;
}

uint32_t roundUp(uint32_t value, uint32_t multiple)
{
    return multiple <= 1 ? value : (value + multiple - 1) / multiple * multiple;
}

} // namespace

ImageLayout LayoutOf(uint32_t fourcc, uint32_t width, uint32_t height, const LineRules &rules,
                     uint32_t requestedBytesPerLine)
{
    const FormatGeometry &geometry = geometryOf(fourcc);
    ImageLayout layout;
    layout.lineBytes = static_cast<uint32_t>((uint64_t{width} * geometry.bitsPerPixel + 7) / 8);
    layout.lineCount = height * geometry.halfLinesPerRow / 2;
    uint32_t bytesPerLine = layout.lineBytes;
    if (rules.keepsRequestedBytesPerLine && requestedBytesPerLine > bytesPerLine)
        bytesPerLine = std::min(requestedBytesPerLine, kMaxBytesPerLine);
    layout.bytesPerLine = roundUp(bytesPerLine, rules.alignment);
    layout.imageSize = layout.bytesPerLine * layout.lineCount;
    return layout;
}

} // namespace sim
