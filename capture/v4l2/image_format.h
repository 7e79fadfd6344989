#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <string>

#include "capture/v4l2/device_capabilities.h"

namespace V4L2 {

// The capture buffer type of a buffer API.
constexpr uint32_t CaptureBufferTypeOf(BufferType api)
{
    return api == BufferType::MultiPlanar ? V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE : V4L2_BUF_TYPE_VIDEO_CAPTURE;
}

constexpr bool IsMultiPlanar(uint32_t bufferType)
{
    return bufferType == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
}

// The image of a capture format record, whatever its buffer type: the
// single-planar layout (fmt.pix), or the multi-planar one (fmt.pix_mp) with
// one plane.
struct ImageFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixelFormat = 0;
    uint32_t field = V4L2_FIELD_NONE;
    uint32_t colorspace = V4L2_COLORSPACE_DEFAULT;
    uint32_t bytesPerLine = 0;
    uint32_t imageSize = 0;
};

namespace detail {

// Size, pixel format, field and colour space sit alike in both layouts.
template <typename Layout>
ImageFormat ImageOfLayout(const Layout &pix, uint32_t bytesPerLine, uint32_t imageSize)
{
    return {pix.width, pix.height, pix.pixelformat, pix.field, pix.colorspace, bytesPerLine, imageSize};
}

template <typename Layout>
void SetLayoutImage(Layout &pix, const ImageFormat &image)
{
    pix.width = image.width;
    pix.height = image.height;
    pix.pixelformat = image.pixelFormat;
    pix.field = image.field;
    pix.colorspace = image.colorspace;
}

} // namespace detail

inline ImageFormat ImageFormatOf(const v4l2_format &format)
{
    if (IsMultiPlanar(format.type)) {
        const v4l2_pix_format_mplane &pix = format.fmt.pix_mp;
        return detail::ImageOfLayout(pix, pix.plane_fmt[0].bytesperline, pix.plane_fmt[0].sizeimage);
    }
    const v4l2_pix_format &pix = format.fmt.pix;
    return detail::ImageOfLayout(pix, pix.bytesperline, pix.sizeimage);
}

// Writes the image into the layout of the record's buffer type; the other
// fields of the record stay as they are.
inline void SetImageFormat(v4l2_format &format, const ImageFormat &image)
{
    if (IsMultiPlanar(format.type)) {
        v4l2_pix_format_mplane &pix = format.fmt.pix_mp;
        detail::SetLayoutImage(pix, image);
        pix.num_planes = 1;
        pix.plane_fmt[0].bytesperline = image.bytesPerLine;
        pix.plane_fmt[0].sizeimage = image.imageSize;
        return;
    }
    v4l2_pix_format &pix = format.fmt.pix;
    detail::SetLayoutImage(pix, image);
    pix.bytesperline = image.bytesPerLine;
    pix.sizeimage = image.imageSize;
}

// A four-character code as its characters, e.g. "UYVY"; "-BE" is appended for
// the big-endian variant of a format.
inline std::string FourccText(uint32_t fourcc)
{
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        char c = static_cast<char>((fourcc >> shift) & 0x7F);
        text += (c >= ' ' && c <= '~') ? c : '.';
    }
    if ((fourcc & (1u << 31)) != 0)
        text += "-BE";
    return text;
}

} // namespace V4L2
