#include "sim/frame_pattern.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/never_destroyed.h"
#include "sim/image_layout.h"

namespace sim {
namespace {

struct Rgb {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kDarkGrey = {64, 64, 64};
// The eight bars, left to right.
constexpr Rgb kBars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                          {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

// The digits 0 to 9, seven rows of five pixels, bit 4 the leftmost.
constexpr uint8_t kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};
constexpr uint32_t kGlyphWidth = 5;
constexpr uint32_t kGlyphHeight = 7;
constexpr uint32_t kMaxDigits = 10; // of a 32-bit number
constexpr uint32_t kCodeBits = 32;

uint32_t evenBelow(uint32_t value)
{
    return value & ~1u;
}

uint32_t evenAbove(uint32_t value)
{
    return (value + 1) & ~1u;
}

// A level from 0 to 255 at `position` of `extent` positions.
uint8_t rampLevel(uint32_t position, uint32_t extent)
{
    return static_cast<uint8_t>(extent <= 1 ? 0 : position * 255 / (extent - 1));
}

// The area of the camera's picture that shows the frame number: the digits
// of a ten-digit number at scale `scale`, then two rows of 32 cells, on
// black. Its corners lie on even pixels, so that no chroma sample it shares
// with the rest of the picture changes with the number.
struct NumberBox {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t scale = 0; // 0: the picture is too small for it

    uint32_t padding() const { return 2 * scale; }
    uint32_t textWidth() const { return kMaxDigits * (kGlyphWidth + 1) * scale - scale; }
    uint32_t cellWidth() const { return textWidth() / kCodeBits; }
    uint32_t cellHeight() const { return scale; }
    uint32_t codeX() const { return (width - kCodeBits * cellWidth()) / 2; }
    uint32_t codeY() const { return padding() + (kGlyphHeight + 2) * scale; }

    bool contains(uint32_t px, uint32_t py) const
    {
        return scale != 0 && px >= x && px < x + width && py >= y && py < y + height;
    }
};

uint32_t barsHeight(const FrameFormat &format)
{
    return evenBelow(format.height * 2 / 3);
}

NumberBox numberBoxOf(const FrameFormat &format)
{
    const uint32_t bars = barsHeight(format);
    // The box measures 63 x 15 scale units (below), and keeps four pixels
    // from the image's edges and from the ramp.
    const uint32_t byWidth = format.width < 8 ? 0 : (format.width - 8) / 63;
    const uint32_t byHeight = bars < 8 ? 0 : (bars - 8) / 15;
    NumberBox box;
    box.scale = std::min(byWidth, byHeight);
    if (box.scale == 0)
        return box;
    // Across: the text between two margins. Down: the margin, the glyphs
    // and a gap (codeY), the two rows of cells, the margin.
    box.width = evenAbove(2 * box.padding() + box.textWidth());
    box.height = evenAbove(box.codeY() + 2 * box.cellHeight() + box.padding());
    box.x = evenBelow((format.width - box.width) / 2);
    box.y = evenBelow((bars - box.height) / 2);
    return box;
}

// The picture of a scene as colours, pixel by pixel.
class Picture {
public:
    Picture(const FrameFormat &format, const Scene &scene, uint32_t frameNumber)
        : width_(format.width), height_(format.height), scene_(scene), frameNumber_(frameNumber),
          digits_(std::to_string(frameNumber)), bars_(barsHeight(format)), box_(numberBoxOf(format))
    {
    }

    const NumberBox &numberBox() const { return box_; }

    // Rows of one kind hold the same pixels: a writer renders one of them
    // and copies it to the others.
    uint64_t rowKind(uint32_t y) const
    {
        const uint64_t unique = (uint64_t{1} << 32) | y;
        switch (scene_.kind) {
        case Scene::Kind::Camera:
            return cameraRowKind(y);
        case Scene::Kind::SolidColour:
            return 0;
        case Scene::Kind::TestImage:
            break;
        }
        switch (scene_.mode) {
        case 2:
        case 3:
            return 0;
        case 10:
            return unique;
        default:
            return (y / checkerSquare()) % 2;
        }
    }

    Rgb at(uint32_t x, uint32_t y) const
    {
        switch (scene_.kind) {
        case Scene::Kind::Camera:
            return cameraAt(x, y);
        case Scene::Kind::SolidColour:
            return {scene_.red, scene_.green, scene_.blue};
        case Scene::Kind::TestImage:
            break;
        }
        return testImageAt(x, y);
    }

private:
    // The border's dashes alternate with the row; inside the number box the
    // rows of a glyph row, of a cell row and of its margins are alike.
    uint64_t cameraRowKind(uint32_t y) const
    {
        if (y == 0 || y + 1 == height_)
            return (uint64_t{1} << 32) | y;
        const uint64_t parity = y % 2;
        if (!box_.contains(box_.x, y))
            return (y < bars_ ? 2 : 4) + parity;
        const uint32_t row = y - box_.y;
        const uint32_t pad = box_.padding();
        uint64_t part = 0; // the margins
        if (row >= pad && row < pad + kGlyphHeight * box_.scale)
            part = 1 + (row - pad) / box_.scale;
        else if (row >= box_.codeY() && row < box_.codeY() + 2 * box_.cellHeight())
            part = 1 + kGlyphHeight + (row - box_.codeY()) / box_.cellHeight();
        return 8 + part * 2 + parity;
    }

    Rgb cameraAt(uint32_t x, uint32_t y) const
    {
        if (x == 0 || y == 0 || x + 1 == width_ || y + 1 == height_)
            return (x + y) % 2 == 0 ? kWhite : kBlack;
        if (box_.contains(x, y))
            return numberBoxAt(x - box_.x, y - box_.y);
        if (y < bars_)
            return barAt(x);
        const uint8_t grey = rampLevel(x, width_);
        return {grey, grey, grey};
    }

    Rgb barAt(uint32_t x) const { return kBars[uint64_t{x} * 8 / width_]; }

    Rgb numberBoxAt(uint32_t x, uint32_t y) const
    {
        const uint32_t scale = box_.scale;
        const uint32_t pad = box_.padding();
        if (y >= pad && y < pad + kGlyphHeight * scale) {
            const uint32_t advance = (kGlyphWidth + 1) * scale;
            const uint32_t shown = static_cast<uint32_t>(digits_.size());
            const uint32_t textX = pad + (box_.textWidth() - (shown * advance - scale)) / 2;
            if (x < textX || x >= textX + shown * advance)
                return kBlack;
            const uint32_t column = (x - textX) % advance / scale;
            const uint32_t digit = static_cast<uint32_t>(digits_[(x - textX) / advance] - '0');
            const uint32_t row = (y - pad) / scale;
            return column < kGlyphWidth && (kDigits[digit][row] >> (kGlyphWidth - 1 - column)) & 1 ? kWhite : kBlack;
        }
        const uint32_t codeY = box_.codeY();
        const uint32_t codeX = box_.codeX();
        const uint32_t cellWidth = box_.cellWidth();
        if (y < codeY || y >= codeY + 2 * box_.cellHeight() || x < codeX || x >= codeX + kCodeBits * cellWidth)
            return kBlack;
        const uint32_t word = (y - codeY) / box_.cellHeight() == 0 ? frameNumber_ : ~frameNumber_;
        const uint32_t bit = kCodeBits - 1 - (x - codeX) / cellWidth;
        return (word >> bit) & 1 ? kWhite : kDarkGrey;
    }

    // The generator's images: each mode one of its own.
    Rgb testImageAt(uint32_t x, uint32_t y) const
    {
        switch (scene_.mode) {
        case 2:
            return barAt(x);
        case 3: {
            const uint8_t grey = rampLevel(x, width_);
            return {grey, grey, grey};
        }
        case 10:
            return {rampLevel(x, width_), rampLevel(y, height_), static_cast<uint8_t>(255 - rampLevel(x, width_))};
        default:
            break;
        }
        // A checkerboard whose squares and colour tell the modes apart.
        const uint32_t square = checkerSquare();
        const bool dark = (x / square + y / square) % 2 != 0;
        return dark ? kBlack : kBars[scene_.mode == 4 ? 0 : scene_.mode % 7];
    }

    uint32_t checkerSquare() const
    {
        return scene_.mode == 4 ? std::max(2u, evenBelow(width_ / 16)) : 4 * (scene_.mode + 1);
    }

    uint32_t width_;
    uint32_t height_;
    Scene scene_;
    uint32_t frameNumber_;
    std::string digits_;
    uint32_t bars_;
    NumberBox box_;
};

// Full-range luma, for monochrome and raw formats.
uint8_t lumaOf(const Rgb &c)
{
    return static_cast<uint8_t>((77 * c.r + 150 * c.g + 29 * c.b + 128) >> 8);
}

// BT.601 with video levels; the offsets keep the sums positive before the shift.
uint8_t videoY(const Rgb &c)
{
    return static_cast<uint8_t>(((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8) + 16);
}

uint8_t videoCb(const Rgb &c)
{
    return static_cast<uint8_t>((-38 * c.r - 74 * c.g + 112 * c.b + 128 + (128 << 8)) >> 8);
}

uint8_t videoCr(const Rgb &c)
{
    return static_cast<uint8_t>((112 * c.r - 94 * c.g - 18 * c.b + 128 + (128 << 8)) >> 8);
}

// How a format stores a pixel's colour.
enum class Packing {
    Mono8,
    Mono16,   // little-endian words of `bits` bits
    Yuv422,   // two pixels in four bytes
    Yuv420SP, // NV12, NV21: luma lines, then one chroma line of pairs for two
    Yuv422SP, // NV16, NV61: luma lines, then one chroma line of pairs for each
    Rgb24,
    Rgb32,
    Rgb565,
    Bytes, // any other: each byte the luma of the pixel under it
};

struct Codec {
    uint32_t fourcc;
    Packing packing;
    // Byte offsets: Yuv422 (Y0, Cb, Y1, Cr), semi-planar (Cb, Cr), RGB (R, G, B).
    uint8_t offsets[4];
    uint8_t bits; // Mono16
};

constexpr Codec kCodecs[] = {
    {V4L2_PIX_FMT_GREY, Packing::Mono8, {}, 8},
    {V4L2_PIX_FMT_SBGGR8, Packing::Mono8, {}, 8},
    {V4L2_PIX_FMT_SGRBG8, Packing::Mono8, {}, 8},
    {V4L2_PIX_FMT_Y10, Packing::Mono16, {}, 10},
    {V4L2_PIX_FMT_SBGGR10, Packing::Mono16, {}, 10},
    {V4L2_PIX_FMT_SGRBG10, Packing::Mono16, {}, 10},
    {V4L2_PIX_FMT_Y12, Packing::Mono16, {}, 12},
    {V4L2_PIX_FMT_SBGGR12, Packing::Mono16, {}, 12},
    {V4L2_PIX_FMT_Y16, Packing::Mono16, {}, 16},
    {V4L2_PIX_FMT_SBGGR16, Packing::Mono16, {}, 16},
    {V4L2_PIX_FMT_UYVY, Packing::Yuv422, {1, 0, 3, 2}, 8},
    {V4L2_PIX_FMT_YUYV, Packing::Yuv422, {0, 1, 2, 3}, 8},
    {V4L2_PIX_FMT_YVYU, Packing::Yuv422, {0, 3, 2, 1}, 8},
    {V4L2_PIX_FMT_VYUY, Packing::Yuv422, {1, 2, 3, 0}, 8},
    {V4L2_PIX_FMT_NV12, Packing::Yuv420SP, {0, 1}, 8},
    {V4L2_PIX_FMT_NV21, Packing::Yuv420SP, {1, 0}, 8},
    {V4L2_PIX_FMT_NV16, Packing::Yuv422SP, {0, 1}, 8},
    {V4L2_PIX_FMT_NV61, Packing::Yuv422SP, {1, 0}, 8},
    {V4L2_PIX_FMT_RGB24, Packing::Rgb24, {0, 1, 2}, 8},
    {V4L2_PIX_FMT_BGR24, Packing::Rgb24, {2, 1, 0}, 8},
    {V4L2_PIX_FMT_XRGB32, Packing::Rgb32, {1, 2, 3}, 8},
    {V4L2_PIX_FMT_XBGR32, Packing::Rgb32, {2, 1, 0}, 8},
    {V4L2_PIX_FMT_RGB565, Packing::Rgb565, {}, 8},
};

Codec codecOf(uint32_t fourcc)
{
    for (const Codec &codec : kCodecs)
        if (codec.fourcc == fourcc)
            return codec;
    return {fourcc, Packing::Bytes, {}, 8};
}

// The mean colour of the pixels of a chroma sample.
Rgb meanOf(const Rgb *colours, unsigned count)
{
    unsigned r = 0, g = 0, b = 0;
    for (unsigned i = 0; i < count; ++i) {
        r += colours[i].r;
        g += colours[i].g;
        b += colours[i].b;
    }
    return {static_cast<uint8_t>((r + count / 2) / count), static_cast<uint8_t>((g + count / 2) / count),
            static_cast<uint8_t>((b + count / 2) / count)};
}

// Writes the rectangle [x0, x1) x [y0, y1) of the picture into an image
// whose lines lie `stride` bytes apart; x0 and y0 are even.
class RegionWriter {
public:
    RegionWriter(const Picture &picture, const FrameFormat &format, unsigned char *data, std::size_t stride)
        : picture_(picture), format_(format), codec_(codecOf(format.fourcc)),
          layout_(LayoutOf(format.fourcc, format.width, format.height)), data_(data), stride_(stride)
    {
    }

    // Renders one line of each kind of row and copies it to the lines of
    // the same kind.
    void write(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) const
    {
        const std::size_t begin = byteOf(x0);
        const std::size_t length = byteOf(x1) - begin;
        std::map<std::pair<uint64_t, uint64_t>, uint32_t> rendered;
        auto once = [&](uint32_t index, std::pair<uint64_t, uint64_t> kind, auto render) {
            const auto found = rendered.emplace(kind, index);
            if (found.second)
                render();
            else
                std::memcpy(line(index) + begin, line(found.first->second) + begin, length);
        };
        for (uint32_t y = y0; y < y1; ++y)
            once(y, {picture_.rowKind(y), 0}, [&] { writeLine(y, x0, x1); });
        // Chroma lines, whose kinds are never those of luma lines.
        constexpr uint64_t kChroma = uint64_t{1} << 40;
        if (codec_.packing == Packing::Yuv420SP)
            for (uint32_t y = y0; y < y1; y += 2) {
                const uint32_t bottom = std::min(y + 2, format_.height);
                once(format_.height + y / 2, {kChroma | picture_.rowKind(y), picture_.rowKind(bottom - 1)},
                     [&] { writeChromaPairs(format_.height + y / 2, x0, x1, y, bottom); });
            }
        if (codec_.packing == Packing::Yuv422SP)
            for (uint32_t y = y0; y < y1; ++y)
                once(format_.height + y, {kChroma | picture_.rowKind(y), 0},
                     [&] { writeChromaPairs(format_.height + y, x0, x1, y, y + 1); });
    }

private:
    unsigned char *line(uint32_t index) const { return data_ + std::size_t{index} * stride_; }

    // Where the bytes of pixel x start in a line (its end for x = width).
    std::size_t byteOf(uint32_t x) const
    {
        switch (codec_.packing) {
        case Packing::Mono8:
        case Packing::Yuv420SP:
        case Packing::Yuv422SP:
            return x;
        case Packing::Mono16:
        case Packing::Yuv422:
        case Packing::Rgb565:
            return std::size_t{2} * x;
        case Packing::Rgb24:
            return std::size_t{3} * x;
        case Packing::Rgb32:
            return std::size_t{4} * x;
        case Packing::Bytes:
            break;
        }
        const uint64_t width = format_.width;
        return static_cast<std::size_t>((x * uint64_t{layout_.lineBytes} + width - 1) / width);
    }

    void writeLine(uint32_t y, uint32_t x0, uint32_t x1) const
    {
        unsigned char *out = line(y);
        switch (codec_.packing) {
        case Packing::Mono8:
            for (uint32_t x = x0; x < x1; ++x)
                out[x] = lumaOf(picture_.at(x, y));
            return;
        case Packing::Mono16:
            for (uint32_t x = x0; x < x1; ++x) {
                const uint32_t luma = lumaOf(picture_.at(x, y));
                // The 8-bit level repeated into the low bits: white is all ones.
                const uint32_t word = ((luma << 8) | luma) >> (16 - codec_.bits);
                out[2 * x] = static_cast<unsigned char>(word);
                out[2 * x + 1] = static_cast<unsigned char>(word >> 8);
            }
            return;
        case Packing::Yuv422:
            for (uint32_t x = x0; x < x1; x += 2)
                writeYuv422Pair(out + 2 * x, x, y);
            return;
        case Packing::Yuv420SP:
        case Packing::Yuv422SP:
            for (uint32_t x = x0; x < x1; ++x)
                out[x] = videoY(picture_.at(x, y));
            return;
        case Packing::Rgb24:
        case Packing::Rgb32: {
            const uint32_t size = codec_.packing == Packing::Rgb24 ? 3 : 4;
            for (uint32_t x = x0; x < x1; ++x) {
                const Rgb c = picture_.at(x, y);
                unsigned char *pixel = out + size * x;
                if (size == 4)
                    std::memset(pixel, 0, 4);
                pixel[codec_.offsets[0]] = c.r;
                pixel[codec_.offsets[1]] = c.g;
                pixel[codec_.offsets[2]] = c.b;
            }
            return;
        }
        case Packing::Rgb565:
            for (uint32_t x = x0; x < x1; ++x) {
                const Rgb c = picture_.at(x, y);
                const uint32_t word = (uint32_t{c.r} >> 3 << 11) | (uint32_t{c.g} >> 2 << 5) | (c.b >> 3);
                out[2 * x] = static_cast<unsigned char>(word);
                out[2 * x + 1] = static_cast<unsigned char>(word >> 8);
            }
            return;
        case Packing::Bytes:
            break;
        }
        // Bytes b whose pixel b * width / lineBytes lies in [x0, x1).
        const uint64_t lineBytes = layout_.lineBytes;
        const uint64_t width = format_.width;
        for (uint64_t b = (x0 * lineBytes + width - 1) / width; b < (x1 * lineBytes + width - 1) / width; ++b)
            out[b] = lumaOf(picture_.at(static_cast<uint32_t>(b * width / lineBytes), y));
    }

    void writeYuv422Pair(unsigned char *out, uint32_t x, uint32_t y) const
    {
        const Rgb pair[2] = {picture_.at(x, y), picture_.at(std::min(x + 1, format_.width - 1), y)};
        const Rgb mean = meanOf(pair, 2);
        unsigned char group[4];
        group[codec_.offsets[0]] = videoY(pair[0]);
        group[codec_.offsets[1]] = videoCb(mean);
        group[codec_.offsets[2]] = videoY(pair[1]);
        group[codec_.offsets[3]] = videoCr(mean);
        // A last pixel without a partner has only its half of the group.
        std::memcpy(out, group, x + 1 < format_.width ? 4 : 2);
    }

    // The chroma line `index` for the pixel rows [top, bottom).
    void writeChromaPairs(uint32_t index, uint32_t x0, uint32_t x1, uint32_t top, uint32_t bottom) const
    {
        unsigned char *out = line(index);
        for (uint32_t x = x0; x < x1; x += 2) {
            Rgb block[4];
            unsigned count = 0;
            for (uint32_t y = top; y < bottom; ++y)
                for (uint32_t px = x; px < std::min(x + 2, format_.width); ++px)
                    block[count++] = picture_.at(px, y);
            const Rgb mean = meanOf(block, count);
            out[x + codec_.offsets[0]] = videoCb(mean);
            out[x + codec_.offsets[1]] = videoCr(mean);
        }
    }

    const Picture &picture_;
    FrameFormat format_;
    Codec codec_;
    ImageLayout layout_;
    unsigned char *data_;
    std::size_t stride_;
};

// The brightness a format stores at a pixel, or -1 where it cannot be read
// back.
int brightnessAt(const unsigned char *data, const FrameFormat &format, uint32_t x, uint32_t y)
{
    const Codec codec = codecOf(format.fourcc);
    const ImageLayout layout = LayoutOf(format.fourcc, format.width, format.height);
    const unsigned char *line = data + std::size_t{y} * layout.lineBytes;
    switch (codec.packing) {
    case Packing::Mono8:
    case Packing::Yuv420SP:
    case Packing::Yuv422SP:
        return line[x];
    case Packing::Mono16:
        return ((line[2 * x + 1] << 8) | line[2 * x]) >> (codec.bits - 8);
    case Packing::Yuv422:
        return line[2 * (x & ~1u) + codec.offsets[(x & 1) * 2]];
    case Packing::Rgb24:
        return line[3 * x + codec.offsets[1]];
    case Packing::Rgb32:
        return line[4 * x + codec.offsets[1]];
    case Packing::Rgb565:
        return ((line[2 * x + 1] << 8 | line[2 * x]) >> 5 & 0x3F) << 2;
    case Packing::Bytes:
        break;
    }
    return -1;
}

bool sameFormat(const FrameFormat &a, const FrameFormat &b)
{
    return a.width == b.width && a.height == b.height && a.fourcc == b.fourcc;
}

std::size_t packedSize(const FrameFormat &format)
{
    const ImageLayout layout = LayoutOf(format.fourcc, format.width, format.height);
    return std::size_t{layout.lineBytes} * layout.lineCount;
}

// The picture of a format and scene with the number area of frame 0,
// unpadded: kept for the next frames, which only change their number area.
// The last few are kept for every thread: frame sources and the tests that
// check their frames render each once.
// (Its bytes are left uninitialised until written: value-initialising a
// large frame byte by byte is slow in unoptimised builds.)
std::shared_ptr<const unsigned char[]> backgroundOf(const FrameFormat &format, const Scene &scene)
{
    struct Entry {
        FrameFormat format;
        Scene scene;
        std::shared_ptr<const unsigned char[]> image;
    };
    constexpr std::size_t kKept = 8;
    // Never destroyed: a frame source's thread may still write a frame while
    // the process's exit handlers, or an unload of the library, destroy its
    // statics.
    static platform::NeverDestroyed<std::mutex> guard;
    static platform::NeverDestroyed<std::deque<Entry>> entries;
    std::mutex &mutex = guard.get();
    std::deque<Entry> &kept = entries.get();
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const Entry &entry : kept)
            if (sameFormat(entry.format, format) && entry.scene == scene)
                return entry.image;
    }
    std::shared_ptr<unsigned char[]> image(new unsigned char[packedSize(format)]);
    const ImageLayout layout = LayoutOf(format.fourcc, format.width, format.height);
    RegionWriter(Picture(format, scene, 0), format, image.get(), layout.lineBytes)
        .write(0, format.width, 0, format.height);
    std::lock_guard<std::mutex> lock(mutex);
    kept.push_front({format, scene, image});
    if (kept.size() > kKept)
        kept.pop_back();
    return image;
}

} // namespace

Scene Scene::SolidColour(uint8_t red, uint8_t green, uint8_t blue)
{
    Scene scene;
    scene.kind = Kind::SolidColour;
    scene.red = red;
    scene.green = green;
    scene.blue = blue;
    return scene;
}

Scene Scene::TestImage(unsigned mode)
{
    Scene scene;
    scene.kind = Kind::TestImage;
    scene.mode = mode;
    return scene;
}

bool Scene::operator==(const Scene &other) const
{
    return kind == other.kind && red == other.red && green == other.green && blue == other.blue && mode == other.mode;
}

void WriteFrame(void *data, std::size_t bytesPerLine, const FrameFormat &format, uint32_t frameNumber,
                const Scene &scene)
{
    const ImageLayout layout = LayoutOf(format.fourcc, format.width, format.height);
    auto *bytes = static_cast<unsigned char *>(data);
    const std::shared_ptr<const unsigned char[]> background = backgroundOf(format, scene);
    for (uint32_t line = 0; line < layout.lineCount; ++line) {
        unsigned char *out = bytes + line * bytesPerLine;
        std::memcpy(out, background.get() + std::size_t{line} * layout.lineBytes, layout.lineBytes);
        std::memset(out + layout.lineBytes, kLinePaddingByte, bytesPerLine - layout.lineBytes);
    }
    const Picture picture(format, scene, frameNumber);
    const NumberBox &box = picture.numberBox();
    if (scene.kind == Scene::Kind::Camera && box.scale != 0)
        RegionWriter(picture, format, bytes, bytesPerLine).write(box.x, box.x + box.width, box.y, box.y + box.height);
}

std::vector<unsigned char> ExpectedFrame(const FrameFormat &format, uint32_t frameNumber, const Scene &scene)
{
    std::vector<unsigned char> image(packedSize(format));
    WriteFrame(image.data(), LayoutOf(format.fourcc, format.width, format.height).lineBytes, format, frameNumber,
               scene);
    return image;
}

bool MatchesFrame(const void *data, std::size_t size, const FrameFormat &format, uint32_t frameNumber,
                  const Scene &scene)
{
    if (data == nullptr || size != packedSize(format))
        return false;
    // Not kept per thread: thread-local storage of a library that is loaded
    // and unloaded at run time trips the leak checker up at exit.
    std::vector<unsigned char> expected(size);
    WriteFrame(expected.data(), LayoutOf(format.fourcc, format.width, format.height).lineBytes, format, frameNumber,
               scene);
    return std::memcmp(expected.data(), data, size) == 0;
}

std::optional<uint32_t> ReadFrameNumber(const void *data, std::size_t size, const FrameFormat &format)
{
    const NumberBox box = numberBoxOf(format);
    if (data == nullptr || size != packedSize(format) || box.scale == 0)
        return std::nullopt;
    // Ones are white, zeros dark grey: the middle lies between them in every format.
    constexpr int kMiddle = 150;
    uint32_t words[2] = {};
    for (uint32_t row = 0; row < 2; ++row) {
        const uint32_t y = box.y + box.codeY() + row * box.cellHeight() + box.cellHeight() / 2;
        for (uint32_t bit = 0; bit < kCodeBits; ++bit) {
            const uint32_t x = box.x + box.codeX() + bit * box.cellWidth() + box.cellWidth() / 2;
            const int level = brightnessAt(static_cast<const unsigned char *>(data), format, x, y);
            if (level < 0)
                return std::nullopt;
            words[row] = words[row] << 1 | (level > kMiddle ? 1u : 0u);
        }
    }
    if (words[1] != ~words[0])
        return std::nullopt;
    return words[0];
}

} // namespace sim
