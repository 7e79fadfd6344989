// Frames of each pixel format the example consumer shows, converted to RGB:
// small images of known colours, and the frames it refuses.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/pfnc.h"
#include "tools/example_consumer/pixel_conversion.h"

namespace example_consumer_test {
namespace {

using consumer::ConvertToRgb;
using Bytes = std::vector<uint8_t>;

// BT.601 video levels: Y 81, U 90, V 240 is red; Y 235 white and Y 16 black
// without colour; Y 41, U 240, V 110 blue.
const Bytes kRed = {255, 0, 0};
const Bytes kWhite = {255, 255, 255};
const Bytes kBlack = {0, 0, 0};
const Bytes kBlue = {0, 0, 255};

Bytes Pixels(std::initializer_list<Bytes> pixels)
{
    Bytes rgb;
    for (const Bytes &pixel : pixels)
        rgb.insert(rgb.end(), pixel.begin(), pixel.end());
    return rgb;
}

Bytes Grey(std::initializer_list<uint8_t> values)
{
    Bytes rgb;
    for (uint8_t value : values)
        rgb.insert(rgb.end(), {value, value, value});
    return rgb;
}

TEST(PixelConversionTest, ConvertsKnownImagesOfEachFormat)
{
    const struct {
        const char *format;
        uint64_t code;
        uint32_t width;
        uint32_t height;
        Bytes frame;
        Bytes expected;
    } cases[] = {
        {"Mono8", Pfnc::Mono8, 3, 1, {0, 128, 255}, Grey({0, 128, 255})},
        // Little-endian words; values beyond ten bits count as full scale.
        {"Mono10", Pfnc::Mono10, 4, 1, {0x00, 0x00, 0x01, 0x02, 0xFF, 0x03, 0xFF, 0xFF}, Grey({0, 128, 255, 255})},
        {"UYVY",
         Pfnc::YUV422_8_UYVY,
         6,
         1,
         {90, 81, 240, 81, 128, 235, 128, 16, 240, 41, 110, 41},
         Pixels({kRed, kRed, kWhite, kBlack, kBlue, kBlue})},
        {"YUYV",
         Pfnc::YUV422_8,
         6,
         1,
         {81, 90, 81, 240, 235, 128, 16, 128, 41, 240, 41, 110},
         Pixels({kRed, kRed, kWhite, kBlack, kBlue, kBlue})},
        // Each U, V pair colours 2 x 2 pixels.
        {"NV12",
         Pfnc::YCbCr420_8_YY_CbCr_Semiplanar,
         4,
         2,
         {81, 81, 235, 16, 81, 81, 16, 235, 90, 240, 128, 128},
         Pixels({kRed, kRed, kWhite, kBlack, kRed, kRed, kBlack, kWhite})},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.format);
        const consumer::RgbImage image =
            ConvertToRgb(testCase.frame.data(), testCase.frame.size(), testCase.width, testCase.height, testCase.code);
        EXPECT_EQ(image.width, testCase.width);
        EXPECT_EQ(image.height, testCase.height);
        EXPECT_EQ(image.pixels, testCase.expected);
    }
}

TEST(PixelConversionTest, RefusesFormatsItCannotConvertNamingThem)
{
    const Bytes frame(64, 0);
    const struct {
        uint64_t code;
        const char *named;
    } cases[] = {{Pfnc::BayerRG8, "BayerRG8"}, {Pfnc::RGB8, "RGB8"}, {0x12345678, "0x12345678"}};
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.named);
        try {
            ConvertToRgb(frame.data(), frame.size(), 4, 2, testCase.code);
            ADD_FAILURE() << "converted";
        } catch (const consumer::UnsupportedPixelFormat &error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(testCase.named), std::string::npos) << text;
            EXPECT_NE(text.find("Mono8"), std::string::npos) << "the formats it converts are not listed: " << text;
        }
    }
}

TEST(PixelConversionTest, RefusesFramesThatDoNotFitTheirGeometry)
{
    const Bytes frame(64, 0);
    const struct {
        const char *what;
        uint64_t code;
        uint32_t width;
        uint32_t height;
        size_t size;
    } cases[] = {
        {"too few bytes", Pfnc::Mono8, 4, 4, 15},
        {"too few bytes for Mono10", Pfnc::Mono10, 4, 4, 31},
        {"too few bytes for NV12", Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, 4, 4, 23},
        {"odd width of 4:2:2", Pfnc::YUV422_8_UYVY, 3, 2, 64},
        {"odd height of 4:2:0", Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, 4, 3, 64},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EXPECT_THROW(ConvertToRgb(frame.data(), testCase.size, testCase.width, testCase.height, testCase.code),
                     std::invalid_argument);
    }
}

} // namespace
} // namespace example_consumer_test
