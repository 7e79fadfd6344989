#include "capture/grabber/capture_pixel_formats.h"

#include <linux/videodev2.h>

#include "capture/pfnc.h"

namespace V4lX {
namespace {

struct FormatPair {
    uint32_t pfnc;
    uint32_t fourcc;
};

// Monochrome and Bayer formats are captured as the sensor's raw layout.
constexpr FormatPair kFormats[] = {
    {Pfnc::Mono8, V4L2_PIX_FMT_SBGGR8},
    {Pfnc::BayerGR8, V4L2_PIX_FMT_SBGGR8},
    {Pfnc::Mono10, V4L2_PIX_FMT_SBGGR10},
    {Pfnc::BayerGR10, V4L2_PIX_FMT_SBGGR10},
    {Pfnc::Mono10p, V4L2_PIX_FMT_Y10BPACK},
    {Pfnc::BayerGR10p, V4L2_PIX_FMT_SBGGR10P},
    {Pfnc::Mono12, V4L2_PIX_FMT_SBGGR12},
    {Pfnc::BayerGR12, V4L2_PIX_FMT_SBGGR12},
    {Pfnc::Mono12p, V4L2_PIX_FMT_SBGGR12P},
    {Pfnc::BayerGR12p, V4L2_PIX_FMT_SBGGR12P},
    {Pfnc::Mono16, V4L2_PIX_FMT_SBGGR16},
    {Pfnc::BayerGR16, V4L2_PIX_FMT_SBGGR16},
    {Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, V4L2_PIX_FMT_NV12},
    {Pfnc::YUV422_8_UYVY, V4L2_PIX_FMT_UYVY},
    {Pfnc::YUV422_8, V4L2_PIX_FMT_YUYV},
    {Pfnc::RGB8, V4L2_PIX_FMT_RGB24},
};

} // namespace

std::optional<uint32_t> CaptureFourccOf(uint32_t pfncCode)
{
    for (const FormatPair &pair : kFormats)
        if (pair.pfnc == pfncCode)
            return pair.fourcc;
    return std::nullopt;
}

} // namespace V4lX
