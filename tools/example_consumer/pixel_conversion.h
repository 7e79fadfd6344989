#pragma once

// A camera frame of one of the pixel formats the example consumer shows,
// converted to RGB.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "tools/example_consumer/rgb_image.h"

namespace consumer {

// A frame of a pixel format the conversion does not know.
class UnsupportedPixelFormat : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The PFNC name of a pixel format, or its code in hexadecimal.
std::string PixelFormatName(uint64_t pixelFormat);

// Converts a tightly packed frame of `width` x `height` pixels: Mono8;
// Mono10 (one little-endian 16-bit word a pixel), scaled to 8 bits;
// YUV422_8_UYVY, YUV422_8 (YUYV) and YCbCr420_8_YY_CbCr_Semiplanar (NV12),
// whose samples are taken as BT.601 with video levels (Y 16 to 235). Throws
// UnsupportedPixelFormat for other formats, and std::invalid_argument when
// `size` is smaller than the frame or the geometry does not suit the
// format's chroma sampling.
RgbImage ConvertToRgb(const uint8_t *data, size_t size, uint32_t width, uint32_t height, uint64_t pixelFormat);

} // namespace consumer
