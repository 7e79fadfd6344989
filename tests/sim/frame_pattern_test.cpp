#include <linux/videodev2.h>

#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "sim/frame_pattern.h"
#include "sim/image_layout.h"

namespace {

using sim::FrameFormat;
using sim::Scene;

// The formats the boards deliver, monochrome and raw ones under their raw
// labels, and a few more the simulated nodes offer.
constexpr uint32_t kFourccs[] = {V4L2_PIX_FMT_SBGGR8, V4L2_PIX_FMT_SBGGR10, V4L2_PIX_FMT_UYVY,
                                 V4L2_PIX_FMT_YUYV,   V4L2_PIX_FMT_NV12,    V4L2_PIX_FMT_RGB24,
                                 V4L2_PIX_FMT_XRGB32, V4L2_PIX_FMT_RGB565,  V4L2_PIX_FMT_NV16};

std::size_t packedSize(const FrameFormat &format)
{
    const sim::ImageLayout layout = sim::LayoutOf(format.fourcc, format.width, format.height);
    return std::size_t{layout.lineBytes} * layout.lineCount;
}

TEST(FramePattern, CarriesTheFrameNumberInEveryDeliveredFormat)
{
    for (uint32_t fourcc : kFourccs) {
        for (const auto &size : {std::pair<uint32_t, uint32_t>{96, 64}, {642, 482}}) {
            const FrameFormat format{size.first, size.second, fourcc};
            SCOPED_TRACE(std::to_string(format.width) + "x" + std::to_string(format.height) + " fourcc " +
                         std::to_string(fourcc));
            for (uint32_t frame : {0u, 9u, 4294967295u}) {
                std::vector<unsigned char> image = sim::ExpectedFrame(format, frame);
                ASSERT_EQ(image.size(), packedSize(format));
                EXPECT_EQ(sim::ReadFrameNumber(image.data(), image.size(), format), frame);
                EXPECT_TRUE(sim::MatchesFrame(image.data(), image.size(), format, frame));
                EXPECT_FALSE(sim::MatchesFrame(image.data(), image.size(), format, frame + 1));
                EXPECT_FALSE(sim::MatchesFrame(image.data(), image.size() - 1, format, frame)) << "a short image";
                image.back() ^= 1;
                EXPECT_FALSE(sim::MatchesFrame(image.data(), image.size(), format, frame)) << "its last byte differs";
            }
        }
    }
}

TEST(FramePattern, AnImageTooSmallForTheNumberIsStillAFunctionOfItsFormat)
{
    const FrameFormat format{32, 16, V4L2_PIX_FMT_UYVY};
    const std::vector<unsigned char> image = sim::ExpectedFrame(format, 5);
    EXPECT_EQ(sim::ReadFrameNumber(image.data(), image.size(), format), std::nullopt);
    EXPECT_EQ(image, sim::ExpectedFrame(format, 5));
}

TEST(FramePattern, PaddedLinesCarryThePackedImageAndPaddingBetweenThem)
{
    for (uint32_t fourcc : {V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_SBGGR8}) {
        SCOPED_TRACE(fourcc);
        const FrameFormat format{316, 240, fourcc};
        const sim::ImageLayout layout = sim::LayoutOf(fourcc, format.width, format.height);
        const std::size_t bytesPerLine = layout.lineBytes + 24;
        std::vector<unsigned char> buffer(bytesPerLine * layout.lineCount + 1, 0xEE);
        sim::WriteFrame(buffer.data(), bytesPerLine, format, 77);
        EXPECT_EQ(buffer.back(), 0xEE) << "nothing written past the last line";
        std::vector<unsigned char> packed;
        for (std::size_t line = 0; line < layout.lineCount; ++line) {
            auto start = buffer.begin() + static_cast<std::ptrdiff_t>(line * bytesPerLine);
            packed.insert(packed.end(), start, start + layout.lineBytes);
            for (auto pad = start + layout.lineBytes; pad != start + static_cast<std::ptrdiff_t>(bytesPerLine); ++pad)
                ASSERT_EQ(*pad, sim::kLinePaddingByte);
        }
        EXPECT_TRUE(sim::MatchesFrame(packed.data(), packed.size(), format, 77));
    }
}

// In Mono8 each byte is a pixel's luma: the picture shows where it should.
TEST(FramePattern, ShowsABorderBarsOverARampAndTheNumber)
{
    const FrameFormat format{640, 480, V4L2_PIX_FMT_GREY};
    const std::vector<unsigned char> image = sim::ExpectedFrame(format, 1234);
    auto at = [&](uint32_t x, uint32_t y) { return image[std::size_t{y} * format.width + x]; };
    EXPECT_EQ(at(0, 0), 255) << "a dashed border";
    EXPECT_EQ(at(1, 0), 0);
    EXPECT_EQ(at(639, 479), 255);
    EXPECT_EQ(at(0, 241), 0);
    EXPECT_EQ(at(10, 10), 255) << "the white bar";
    EXPECT_EQ(at(630, 10), 0) << "the black bar";
    EXPECT_GT(at(100, 10), at(300, 10)) << "yellow is brighter than green";
    EXPECT_LT(at(10, 400), 10) << "the ramp starts black";
    EXPECT_GT(at(630, 400), 245) << "and ends white";
    std::set<unsigned char> middle;
    for (uint32_t x = 100; x < 540; ++x)
        middle.insert(at(x, 160));
    EXPECT_TRUE(middle.count(0) && middle.count(255)) << "digits, white on black, across the bars' middle";
    EXPECT_NE(image, sim::ExpectedFrame(format, 1235));
}

TEST(FramePattern, EachTestImageIsItsOwnAndASolidColourIsUniform)
{
    const FrameFormat format{320, 240, V4L2_PIX_FMT_UYVY};
    std::set<std::vector<unsigned char>> images{sim::ExpectedFrame(format, 0)};
    for (unsigned mode = 0; mode < 16; ++mode) {
        if (mode == 1)
            continue;
        EXPECT_TRUE(images.insert(sim::ExpectedFrame(format, 0, Scene::TestImage(mode))).second) << "mode " << mode;
        EXPECT_EQ(sim::ExpectedFrame(format, 0, Scene::TestImage(mode)),
                  sim::ExpectedFrame(format, 1, Scene::TestImage(mode)))
            << "a generator's image carries no frame number";
    }
    const std::vector<unsigned char> red = sim::ExpectedFrame(format, 0, Scene::SolidColour(255, 0, 0));
    for (std::size_t i = 0; i < red.size(); i += 4) {
        // Cb, Y, Cr, Y of BT.601 red with video levels.
        ASSERT_EQ(red[i], 90) << i;
        ASSERT_EQ(red[i + 1], 82) << i;
        ASSERT_EQ(red[i + 2], 240) << i;
        ASSERT_EQ(red[i + 3], 82) << i;
    }
}

} // namespace
