#include "tools/example_consumer/pixel_conversion.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "capture/pfnc.h"

namespace consumer {
namespace {

uint8_t Clamped(int value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// BT.601 with video levels to RGB, in fixed point with 8 fractional bits.
void YuvToRgb(int y, int u, int v, uint8_t *rgb)
{
    const int luma = 298 * (y - 16) + 128;
    const int blueDifference = u - 128;
    const int redDifference = v - 128;
    rgb[0] = Clamped((luma + 409 * redDifference) >> 8);
    rgb[1] = Clamped((luma - 100 * blueDifference - 208 * redDifference) >> 8);
    rgb[2] = Clamped((luma + 516 * blueDifference) >> 8);
}

void Grey(uint8_t value, uint8_t *rgb)
{
    rgb[0] = rgb[1] = rgb[2] = value;
}

void ConvertMono8(const uint8_t *data, RgbImage &image)
{
    const size_t pixels = size_t{image.width} * image.height;
    for (size_t pixel = 0; pixel < pixels; ++pixel)
        Grey(data[pixel], &image.pixels[3 * pixel]);
}

// Ten significant bits in a little-endian word; the top two become the byte.
void ConvertMono10(const uint8_t *data, RgbImage &image)
{
    const size_t pixels = size_t{image.width} * image.height;
    for (size_t pixel = 0; pixel < pixels; ++pixel) {
        const unsigned value = std::min(data[2 * pixel] | (data[2 * pixel + 1] << 8), 1023);
        Grey(static_cast<uint8_t>(value >> 2), &image.pixels[3 * pixel]);
    }
}

// Where the samples of two pixels lie in their four bytes of 4:2:2.
struct Packed422Order {
    size_t firstLuma;
    size_t blueDifference;
    size_t secondLuma;
    size_t redDifference;
};

void ConvertPacked422(const uint8_t *data, RgbImage &image, Packed422Order order)
{
    const size_t pairs = size_t{image.width} / 2 * image.height;
    uint8_t *rgb = image.pixels.data();
    for (size_t pair = 0; pair < pairs; ++pair, data += 4, rgb += 6) {
        const int u = data[order.blueDifference];
        const int v = data[order.redDifference];
        YuvToRgb(data[order.firstLuma], u, v, rgb);
        YuvToRgb(data[order.secondLuma], u, v, rgb + 3);
    }
}

void ConvertUyvy(const uint8_t *data, RgbImage &image)
{
    ConvertPacked422(data, image, {1, 0, 3, 2});
}

void ConvertYuyv(const uint8_t *data, RgbImage &image)
{
    ConvertPacked422(data, image, {0, 1, 2, 3});
}

// A plane of Y, then a plane of interleaved U and V for each 2 x 2 pixels.
void ConvertNv12(const uint8_t *data, RgbImage &image)
{
    const size_t width = image.width;
    const uint8_t *chroma = data + width * image.height;
    uint8_t *rgb = image.pixels.data();
    for (size_t row = 0; row < image.height; ++row) {
        const uint8_t *luma = data + row * width;
        const uint8_t *differences = chroma + row / 2 * width;
        for (size_t column = 0; column < width; ++column, rgb += 3)
            YuvToRgb(luma[column], differences[column & ~size_t{1}], differences[column | 1], rgb);
    }
}

struct PixelFormat {
    uint64_t code;
    const char *name;
    void (*convert)(const uint8_t *data, RgbImage &image); // none: not shown
    unsigned bitsPerPixel;
    unsigned columnsPerChroma;
    unsigned rowsPerChroma;
};

constexpr PixelFormat kPixelFormats[] = {
    {Pfnc::Mono8, "Mono8", ConvertMono8, 8, 1, 1},
    {Pfnc::Mono10, "Mono10", ConvertMono10, 16, 1, 1},
    {Pfnc::YUV422_8_UYVY, "YUV422_8_UYVY", ConvertUyvy, 16, 2, 1},
    {Pfnc::YUV422_8, "YUV422_8", ConvertYuyv, 16, 2, 1},
    {Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, "YCbCr420_8_YY_CbCr_Semiplanar", ConvertNv12, 12, 2, 2},
    {Pfnc::Mono10p, "Mono10p", nullptr, 10, 1, 1},
    {Pfnc::Mono12, "Mono12", nullptr, 16, 1, 1},
    {Pfnc::Mono12p, "Mono12p", nullptr, 12, 1, 1},
    {Pfnc::Mono16, "Mono16", nullptr, 16, 1, 1},
    {Pfnc::BayerGR8, "BayerGR8", nullptr, 8, 1, 1},
    {Pfnc::BayerRG8, "BayerRG8", nullptr, 8, 1, 1},
    {Pfnc::BayerGR10, "BayerGR10", nullptr, 16, 1, 1},
    {Pfnc::BayerGR10p, "BayerGR10p", nullptr, 10, 1, 1},
    {Pfnc::BayerGR12, "BayerGR12", nullptr, 16, 1, 1},
    {Pfnc::BayerGR12p, "BayerGR12p", nullptr, 12, 1, 1},
    {Pfnc::BayerGR16, "BayerGR16", nullptr, 16, 1, 1},
    {Pfnc::RGB8, "RGB8", nullptr, 24, 1, 1},
};

const PixelFormat *FindPixelFormat(uint64_t code)
{
    const auto found = std::find_if(std::begin(kPixelFormats), std::end(kPixelFormats),
                                    [code](const PixelFormat &format) { return format.code == code; });
    return found == std::end(kPixelFormats) ? nullptr : found;
}

std::string ConvertibleFormatNames()
{
    std::string names;
    for (const PixelFormat &format : kPixelFormats) {
        if (format.convert != nullptr)
            names += std::string(names.empty() ? "" : ", ") + format.name;
    }
    return names;
}

} // namespace

std::string PixelFormatName(uint64_t pixelFormat)
{
    if (const PixelFormat *format = FindPixelFormat(pixelFormat))
        return format->name;
    char code[24];
    std::snprintf(code, sizeof code, "0x%08llx", static_cast<unsigned long long>(pixelFormat));
    return code;
}

RgbImage ConvertToRgb(const uint8_t *data, size_t size, uint32_t width, uint32_t height, uint64_t pixelFormat)
{
    const PixelFormat *format = FindPixelFormat(pixelFormat);
    if (format == nullptr || format->convert == nullptr)
        throw UnsupportedPixelFormat("cannot convert pixel format " + PixelFormatName(pixelFormat) +
                                     " to RGB; it converts " + ConvertibleFormatNames());
    if (width % format->columnsPerChroma != 0 || height % format->rowsPerChroma != 0)
        throw std::invalid_argument("a " + std::string(format->name) + " frame of " + std::to_string(width) + " x " +
                                    std::to_string(height) + " pixels does not fit its chroma sampling");
    const uint64_t frameBytes = uint64_t{width} * height * format->bitsPerPixel / 8;
    if (data == nullptr || size < frameBytes)
        throw std::invalid_argument("the frame holds " + std::to_string(size) + " bytes, fewer than the " +
                                    std::to_string(frameBytes) + " of its geometry");
    RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t{width} * height * 3);
    format->convert(data, image);
    return image;
}

} // namespace consumer
