#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

// The geometry and V4L2 pixel format of a frame.
struct FrameFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fourcc = 0;
};

// What a frame shows: the camera's own picture, or an image of the ISP's
// test-pattern generator.
struct Scene {
    enum class Kind { Camera, SolidColour, TestImage };

    Kind kind = Kind::Camera;
    // SolidColour: 8-bit levels.
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    // TestImage: the generator's mode, which chooses the image.
    unsigned mode = 0;

    static Scene Camera() { return {}; }
    static Scene SolidColour(uint8_t red, uint8_t green, uint8_t blue);
    static Scene TestImage(unsigned mode);
    bool operator==(const Scene &other) const;
    bool operator!=(const Scene &other) const { return !(*this == other); }
};

// The camera's picture: eight colour bars over a grey ramp, a one-pixel
// dashed border on the image's edges, and the frame number in large digits
// above a strip of cells that holds it in binary (white cells are ones, the
// lower row is the complement). A function of format, frame number and
// scene alone. Monochrome and raw formats carry the luma, YUV formats BT.601
// with video levels.
//
// Writes the frame's lines (those of LayoutOf), each `bytesPerLine` bytes
// after the one before, as a driver that pads its lines does; the padding
// holds kLinePaddingByte.
void WriteFrame(void *data, std::size_t bytesPerLine, const FrameFormat &format, uint32_t frameNumber,
                const Scene &scene = {});
constexpr unsigned char kLinePaddingByte = 0xA5;

// The frame as a capture node without line padding stores it: what a test
// compares a delivered image with.
std::vector<unsigned char> ExpectedFrame(const FrameFormat &format, uint32_t frameNumber, const Scene &scene = {});

// Whether `size` bytes are exactly the unpadded frame.
bool MatchesFrame(const void *data, std::size_t size, const FrameFormat &format, uint32_t frameNumber,
                  const Scene &scene = {});

// The frame number the cells of an unpadded camera picture hold, or none
// when they hold none (another scene, an image too small for the cells, or
// a format whose luma cannot be read back).
std::optional<uint32_t> ReadFrameNumber(const void *data, std::size_t size, const FrameFormat &format);

} // namespace sim
