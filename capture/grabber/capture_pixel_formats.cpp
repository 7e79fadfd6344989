#include "capture/grabber/capture_pixel_formats.h"

#include <linux/videodev2.h>

#include "capture/pfnc.h"

namespace V4lX {
namespace {

struct FormatPair {
    uint32_t pfnc;
    uint32_t fourcc;
    uint32_t bitsPerPixel;    // of a line (the luma line of NV12)
    uint32_t halfLinesPerRow; // 2: one line a row; 3: with a 4:2:0 chroma plane
};

// Monochrome and Bayer formats are captured as the sensor's raw layout.
constexpr FormatPair kFormats[] = {
    {Pfnc::Mono8, V4L2_PIX_FMT_SBGGR8, 8, 2},
    {Pfnc::BayerGR8, V4L2_PIX_FMT_SBGGR8, 8, 2},
    {Pfnc::Mono10, V4L2_PIX_FMT_SBGGR10, 16, 2},
    {Pfnc::BayerGR10, V4L2_PIX_FMT_SBGGR10, 16, 2},
    {Pfnc::Mono10p, V4L2_PIX_FMT_Y10BPACK, 10, 2},
    {Pfnc::BayerGR10p, V4L2_PIX_FMT_SBGGR10P, 10, 2},
    {Pfnc::Mono12, V4L2_PIX_FMT_SBGGR12, 16, 2},
    {Pfnc::BayerGR12, V4L2_PIX_FMT_SBGGR12, 16, 2},
    {Pfnc::Mono12p, V4L2_PIX_FMT_SBGGR12P, 12, 2},
    {Pfnc::BayerGR12p, V4L2_PIX_FMT_SBGGR12P, 12, 2},
    {Pfnc::Mono16, V4L2_PIX_FMT_SBGGR16, 16, 2},
    {Pfnc::BayerGR16, V4L2_PIX_FMT_SBGGR16, 16, 2},
    {Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, V4L2_PIX_FMT_NV12, 8, 3},
    {Pfnc::YUV422_8_UYVY, V4L2_PIX_FMT_UYVY, 16, 2},
    {Pfnc::YUV422_8, V4L2_PIX_FMT_YUYV, 16, 2},
    {Pfnc::RGB8, V4L2_PIX_FMT_RGB24, 24, 2},
};

} // namespace

std::optional<uint32_t> CaptureFourccOf(uint32_t pfncCode)
{
    for (const FormatPair &pair : kFormats)
        if (pair.pfnc == pfncCode)
            return pair.fourcc;
    return std::nullopt;
}

std::optional<PackedLines> PackedLinesOf(uint32_t fourcc, uint32_t width, uint32_t height)
{
    for (const FormatPair &pair : kFormats) {
        if (pair.fourcc != fourcc)
            continue;
        auto lineBytes = static_cast<uint32_t>((uint64_t{width} * pair.bitsPerPixel + 7) / 8);
        return PackedLines{lineBytes, height * pair.halfLinesPerRow / 2};
    }
    return std::nullopt;
}

} // namespace V4lX
