#include <linux/videodev2.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "camera_mcu/abrm_device.h"
#include "capture/camera_module_interface.h"
#include "capture/feature_not_implemented.h"
#include "capture/image_processing.h"
#include "capture/pfnc.h"
#include "tests/capture/neutral_camera_module.h"

namespace {

TEST(CopyProcessing, CopiesAtMostTheConfiguredSizeWhateverThePixelFormats)
{
    CopyProcessing copy;
    copy.Configure({4, 2, V4L2_PIX_FMT_UYVY, 16}, {4, 2, Pfnc::YUV422_8, 8});
    std::vector<unsigned char> source(16, 0xAB);
    std::vector<unsigned char> destination(16, 0);
    EXPECT_TRUE(copy.Process(source.data(), destination.data(), source.size()));
    EXPECT_EQ(std::vector<unsigned char>(destination.begin(), destination.begin() + 8),
              std::vector<unsigned char>(8, 0xAB));
    EXPECT_EQ(std::vector<unsigned char>(destination.begin() + 8, destination.end()), std::vector<unsigned char>(8, 0));
    EXPECT_EQ(copy.WrittenSize(), 8u);

    std::fill(destination.begin(), destination.end(), 0);
    EXPECT_TRUE(copy.Process(source.data(), destination.data(), 3)) << "a short frame copies its own length";
    EXPECT_EQ(destination[2], 0xAB);
    EXPECT_EQ(destination[3], 0);
    EXPECT_EQ(copy.WrittenSize(), 3u);
}

TEST(CopyProcessing, PaddedSourceLinesArriveWholeAndPacked)
{
    // Three lines of 4 bytes, 6 bytes apart in the source.
    CopyProcessing copy;
    copy.Configure({2, 3, V4L2_PIX_FMT_UYVY, 12, 6}, {2, 3, Pfnc::YUV422_8_UYVY, 12, 4});
    const std::vector<unsigned char> source = {1, 2, 3, 4, 0, 0, 5, 6, 7, 8, 0, 0, 9, 10, 11, 12, 0, 0};
    std::vector<unsigned char> destination(13, 0xEE);
    EXPECT_TRUE(copy.Process(source.data(), destination.data(), source.size()));
    EXPECT_EQ(destination, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xEE}));
    EXPECT_EQ(copy.WrittenSize(), 12u);

    std::fill(destination.begin(), destination.end(), 0xEE);
    EXPECT_TRUE(copy.Process(source.data(), destination.data(), 15)) << "the third line is cut short";
    EXPECT_EQ(destination, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(copy.WrittenSize(), 8u) << "the lines written, without the padding received";

    EXPECT_THROW(copy.Configure({2, 3, V4L2_PIX_FMT_UYVY, 12, 3}, {2, 3, Pfnc::YUV422_8_UYVY, 12, 4}),
                 std::invalid_argument)
        << "source lines closer together than a line is long";
}

TEST(CopyProcessing, CopiesNothingBeforeConfigure)
{
    CopyProcessing copy;
    unsigned char source[4] = {1, 2, 3, 4};
    unsigned char destination[4] = {};
    EXPECT_TRUE(copy.Process(source, destination, sizeof(source)));
    EXPECT_EQ(destination[0], 0);
}

TEST(CopyProcessing, RefusesGeometryMismatchesWidthFirstAndKeepsItsSize)
{
    struct Case {
        ImageProperties destination;
        const char *message;
    };
    const ImageProperties source{8, 4, 0, 64};
    const Case cases[] = {
        {{9, 5, 0, 64}, "dstImageProperties.width != srcImageProperties.width"},
        {{9, 4, 0, 64}, "dstImageProperties.width != srcImageProperties.width"},
        {{8, 5, 0, 64}, "dstImageProperties.height != srcImageProperties.height"},
    };
    CopyProcessing copy;
    copy.Configure(source, {8, 4, 0, 2});
    for (const Case &c : cases) {
        try {
            copy.Configure(source, c.destination);
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const std::invalid_argument &error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    unsigned char in[4] = {7, 7, 7, 7};
    unsigned char out[4] = {};
    copy.Process(in, out, 4);
    EXPECT_EQ(out[1], 7);
    EXPECT_EQ(out[2], 0) << "the size of the last good Configure stays";
}

// A module that supplies only what every module must.
class MinimalModule final : public testing_support::NeutralCameraModule {
public:
    std::string GetMcuFirmwareVersion() override { return "1.0"; }
};

TEST(CameraModuleInterface, DefaultBodiesAnswerNeutralValues)
{
    MinimalModule module;
    ICameraModule &camera = module;
    camera.SetExposureAuto(true);
    camera.SetReservedUnsigned(7);
    camera.SetBalanceRatioRed(2.0);
    EXPECT_EQ(camera.GetCurrentExposureTime_us(), 0u);
    EXPECT_EQ(camera.GetCurrentGainFactor(), 1.0);
    EXPECT_EQ(camera.GetCurrentBalanceRatioRed(), 0.0);
    EXPECT_EQ(camera.GetCurrentBalanceRatioGreen(), 0.0);
    EXPECT_EQ(camera.GetCurrentBalanceRatioBlue(), 0.0);
    EXPECT_EQ(camera.GetImageProcessing(), nullptr);
    EXPECT_THROW(camera.GetFocusFeature(), std::logic_error);
}

} // namespace
