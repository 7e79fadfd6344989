#include <linux/videodev2.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_module/yuv420_image_processing.h"
#include "capture/pfnc.h"
#include "tests/camera_module/guarded_buffer.h"
#include "tests/camera_module/yuv420_reference.h"

namespace {

using testing_support::GuardedBuffer;

uint64_t FrameBytes(uint32_t width, uint32_t height)
{
    return uint64_t{width} * height * 3 / 2;
}

ImageProperties Source(uint32_t width, uint32_t height, uint64_t size)
{
    return {width, height, V4L2_PIX_FMT_NV12, size};
}

ImageProperties Destination(uint32_t width, uint32_t height, uint64_t size)
{
    return {width, height, Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, size};
}

// A conversion configured for frames of `width` x `height` with buffers of
// exactly the frame's size.
Yuv420ImageProcessing ConfiguredFor(uint32_t width, uint32_t height)
{
    Yuv420ImageProcessing conversion;
    const uint64_t size = FrameBytes(width, height);
    conversion.Configure(Source(width, height, size), Destination(width, height, size));
    return conversion;
}

TEST(Yuv420ImageProcessing, ConvertsTheSmallestFrameWithTwoPixelGroups)
{
    enum : uint8_t { Y0 = 0x10, Y1, Y2, Y3, Y4, Y5, Y6, Y7, U0 = 0x80, U1, V0 = 0x90, V1 };
    const std::vector<uint8_t> source{Y0, Y1, Y2, Y3, U0, Y4, V0, Y5, U1, Y6, V1, Y7};
    Yuv420ImageProcessing conversion = ConfiguredFor(4, 2);
    GuardedBuffer destination(source.size());
    EXPECT_TRUE(conversion.Process(source.data(), destination.data(), source.size()));
    EXPECT_EQ(destination.Contents(), (std::vector<uint8_t>{Y0, Y1, Y2, Y3, Y4, Y5, Y6, Y7, U0, V0, U1, V1}));
    EXPECT_TRUE(destination.GuardIntact());
}

// Widths below, at and between multiples of the converter's block, and the
// common sensor widths.
TEST(Yuv420ImageProcessing, ConvertsRandomFramesLikeThePlainConversion)
{
    struct Geometry {
        uint32_t width;
        uint32_t height;
    };
    const Geometry geometries[] = {{2, 2}, {30, 4}, {32, 2}, {34, 6}, {94, 4}, {640, 8}, {1920, 10}, {4208, 6}};
    for (const Geometry &g : geometries) {
        SCOPED_TRACE(std::to_string(g.width) + "x" + std::to_string(g.height));
        const std::vector<uint8_t> source = testing_support::RandomBytes(FrameBytes(g.width, g.height), g.width);
        Yuv420ImageProcessing conversion = ConfiguredFor(g.width, g.height);
        GuardedBuffer destination(source.size());
        EXPECT_TRUE(conversion.Process(source.data(), destination.data(), source.size()));
        EXPECT_EQ(destination.Contents(), testing_support::ReferenceNv12(source.data(), g.width, g.height));
        EXPECT_TRUE(destination.GuardIntact());
    }
}

TEST(Yuv420ImageProcessing, ConvertsOnlyTheFrameOfALargerPayload)
{
    const uint64_t payload = FrameBytes(64, 4) + 100;
    Yuv420ImageProcessing conversion;
    conversion.Configure(Source(64, 4, payload), Destination(64, 4, payload));
    const std::vector<uint8_t> source = testing_support::RandomBytes(payload);
    GuardedBuffer destination(payload);
    EXPECT_TRUE(conversion.Process(source.data(), destination.data(), payload));
    std::vector<uint8_t> expected = testing_support::ReferenceNv12(source.data(), 64, 4);
    expected.resize(payload, GuardedBuffer::kMarker);
    EXPECT_EQ(destination.Contents(), expected);
    EXPECT_TRUE(destination.GuardIntact());
}

// A frame whose length is not the configured source size is copied, at most
// the destination's size.
TEST(Yuv420ImageProcessing, CopiesAFrameOfAnotherLength)
{
    struct Case {
        uint64_t length;
        uint64_t copied;
    };
    const uint64_t frame = FrameBytes(8, 4);
    const Case cases[] = {{0, 0}, {5, 5}, {frame - 1, frame - 1}, {frame + 1, frame}, {frame * 2, frame}};
    const std::vector<uint8_t> source = testing_support::RandomBytes(frame * 2);
    Yuv420ImageProcessing conversion = ConfiguredFor(8, 4);
    for (const Case &c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        const std::vector<uint8_t> frameSource(source.begin(), source.begin() + c.length);
        GuardedBuffer destination(frame);
        EXPECT_TRUE(conversion.Process(frameSource.data(), destination.data(), c.length));
        std::vector<uint8_t> expected(source.begin(), source.begin() + c.copied);
        expected.resize(frame, GuardedBuffer::kMarker);
        EXPECT_EQ(destination.Contents(), expected);
        EXPECT_TRUE(destination.GuardIntact());
    }
}

TEST(Yuv420ImageProcessing, HeightZeroWritesNothing)
{
    Yuv420ImageProcessing conversion;
    conversion.Configure(Source(8, 0, 0), Destination(8, 0, 0));
    const uint8_t source[16] = {1, 2, 3, 4};
    GuardedBuffer destination(0);
    EXPECT_TRUE(conversion.Process(source, destination.data(), 0));
    EXPECT_TRUE(conversion.Process(source, destination.data(), sizeof(source)));
    EXPECT_TRUE(destination.Untouched());
}

TEST(Yuv420ImageProcessing, WritesNothingBeforeConfigure)
{
    Yuv420ImageProcessing conversion;
    const uint8_t source[16] = {1, 2, 3, 4};
    GuardedBuffer destination(0);
    EXPECT_FALSE(conversion.Process(source, destination.data(), 0));
    EXPECT_FALSE(conversion.Process(source, destination.data(), sizeof(source)));
    EXPECT_TRUE(destination.Untouched());
}

// Geometries the conversion cannot fill safely are refused, naming the
// problem, and the last good configuration stays.
TEST(Yuv420ImageProcessing, RefusesGeometriesItCannotConvertAndKeepsTheLastGoodOne)
{
    struct Case {
        ImageProperties source;
        ImageProperties destination;
        const char *message;
    };
    const uint64_t frame = FrameBytes(8, 4);
    const uint32_t huge = std::numeric_limits<uint32_t>::max() - 1;
    const uint64_t largest = std::numeric_limits<uint64_t>::max();
    ImageProperties padded = Source(8, 4, frame * 2);
    padded.bytesPerLine = 64;
    const Case cases[] = {
        {padded, Destination(8, 4, frame),
         "srcImageProperties.bytesPerLine 64 pads the lines of a 4:2:0 frame of width 8"},
        {Source(9, 4, frame * 2), Destination(9, 4, frame * 2), "dstImageProperties.width 9 is odd"},
        {Source(8, 3, frame), Destination(8, 3, frame), "dstImageProperties.height 3 is odd"},
        {Source(8, 4, frame - 1), Destination(8, 4, frame),
         "srcImageProperties.bufferSize 47 is smaller than the 4:2:0 frame of 1.5 * 8 * 4 bytes"},
        {Source(8, 4, frame), Destination(8, 4, 32),
         "dstImageProperties.bufferSize 32 is smaller than the 4:2:0 frame of 1.5 * 8 * 4 bytes"},
        {Source(huge, huge, largest), Destination(huge, huge, largest),
         "srcImageProperties.bufferSize 18446744073709551615 is smaller than the 4:2:0 frame of 1.5 * 4294967294 * "
         "4294967294 bytes"},
    };
    Yuv420ImageProcessing conversion = ConfiguredFor(4, 2);
    for (const Case &c : cases) {
        try {
            conversion.Configure(c.source, c.destination);
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const std::invalid_argument &error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    const std::vector<uint8_t> source = testing_support::RandomBytes(FrameBytes(4, 2));
    GuardedBuffer destination(source.size());
    EXPECT_TRUE(conversion.Process(source.data(), destination.data(), source.size()));
    EXPECT_EQ(destination.Contents(), testing_support::ReferenceNv12(source.data(), 4, 2));
}

} // namespace
