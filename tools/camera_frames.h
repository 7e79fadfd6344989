#pragma once

#include <linux/videodev2.h>

#include <cstdint>

#include "sim/frame_pattern.h"

// The frames of the simulated camera as the consumers of this tree (the
// soak and the tests) receive them.
namespace camera_frames {

// The format of the frame the simulated camera sends for an image of a PFNC
// pixel format: the V4L2 format its capture node stores (monochrome and
// Bayer images in the sensor's raw layout), line-interleaved YUV 4:2:0
// already turned back into NV12 by the producer. A format the camera does
// not know has fourcc 0.
inline sim::FrameFormat SimulatedFrameFormat(uint32_t width, uint32_t height, uint64_t pfnc)
{
    struct Pair {
        uint64_t pfnc;
        uint32_t fourcc;
    };
    static constexpr Pair kPairs[] = {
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
    for (const Pair &pair : kPairs)
        if (pair.pfnc == pfnc)
            return {width, height, pair.fourcc};
    return {width, height, 0};
}

} // namespace camera_frames
