#include "capture/grabber/capture_pixel_formats.h"

#include <linux/videodev2.h>

namespace V4lX {
namespace {

struct FormatPair {
    uint32_t pfnc;
    uint32_t fourcc;
};

// Monochrome and Bayer formats are captured as the sensor's raw layout.
constexpr FormatPair kFormats[] = {
    {0x01080001, V4L2_PIX_FMT_SBGGR8},   // Mono8
    {0x01080008, V4L2_PIX_FMT_SBGGR8},   // BayerGR8
    {0x01100003, V4L2_PIX_FMT_SBGGR10},  // Mono10
    {0x0110000C, V4L2_PIX_FMT_SBGGR10},  // BayerGR10
    {0x010A0046, V4L2_PIX_FMT_Y10BPACK}, // Mono10p
    {0x010A0056, V4L2_PIX_FMT_SBGGR10P}, // BayerGR10p
    {0x01100005, V4L2_PIX_FMT_SBGGR12},  // Mono12
    {0x01100010, V4L2_PIX_FMT_SBGGR12},  // BayerGR12
    {0x010C0047, V4L2_PIX_FMT_SBGGR12P}, // Mono12p
    {0x010C0057, V4L2_PIX_FMT_SBGGR12P}, // BayerGR12p
    {0x01100007, V4L2_PIX_FMT_SBGGR16},  // Mono16
    {0x0110002E, V4L2_PIX_FMT_SBGGR16},  // BayerGR16
    {0x020C0112, V4L2_PIX_FMT_NV12},     // YCbCr420_8_YY_CbCr_Semiplanar
    {0x0210001F, V4L2_PIX_FMT_UYVY},     // YUV422_8_UYVY
    {0x02100032, V4L2_PIX_FMT_YUYV},     // YUV422_8
    {0x02180014, V4L2_PIX_FMT_RGB24},    // RGB8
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
