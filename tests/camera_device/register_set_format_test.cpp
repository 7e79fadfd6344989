#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_device/registers/register_status.h"
#include "camera_device/register_set/enumeration_entries.h"
#include "tests/camera_device/register_set_fixture.h"

namespace {

constexpr uint32_t PixelFormatCode(const char *name)
{
    return static_cast<uint32_t>(camera_enumerations::kPixelFormat.Named(name).value);
}

using camera_device_testing::RegisterSetTest;
using Calls = std::vector<std::string>;
using Numbers = std::vector<int32_t>;

constexpr uint32_t kYuv422Uyvy = PixelFormatCode("YUV422_8_UYVY");
constexpr uint32_t kYCbCr420 = PixelFormatCode("YCbCr420_8_YY_CbCr_Semiplanar");
constexpr uint32_t kMono8 = PixelFormatCode("Mono8");

class ImageFormatTest : public RegisterSetTest {
protected:
    ImageFormatTest() { Open(); }
};

TEST_F(ImageFormatTest, WidthAndHeightCascadeIntoScalingOffsetsAndPayload)
{
    ASSERT_EQ(Write(Feature::Width, 2000), 0);
    EXPECT_EQ(Take(), (Calls{"grabber.SetWidth(2000)", "module.SetWidth(2000)", "module.SetScalingFactor(1)",
                             "module.SetOffsetX(0)", "grabber.SetOffsetX(0)", "module.SetOffsetY(0)",
                             "grabber.SetOffsetY(0)", "grabber.SetPayloadSize(12480000)"}));
    ASSERT_EQ(Write(Feature::Height, 1496), 0);
    EXPECT_EQ(Read(Feature::Height), 1496u);
    EXPECT_EQ(Limits(Feature::ScalingFactor), (Numbers{30, 208, 1}));
    EXPECT_EQ(Read(Feature::PayloadSize), 5984000u);

    Take();
    ASSERT_EQ(Write(Feature::ScalingFactor, 50), 0);
    EXPECT_EQ(Limits(Feature::OffsetX), (Numbers{0, 6416, 16}));
    EXPECT_EQ(Limits(Feature::OffsetY), (Numbers{0, 4736, 16}));
    EXPECT_EQ(Read(Feature::ScaledSensorWidth), 8416u);
    EXPECT_EQ(Take(), (Calls{"module.SetScalingFactor(0.5)", "module.SetOffsetX(0)", "grabber.SetOffsetX(0)",
                             "module.SetOffsetY(0)", "grabber.SetOffsetY(0)"}));

    // The sensor offset keeps the sensor's own step of 8, not the scaled
    // increment: 16 scaled pixels at 50 % are 8 sensor pixels.
    ASSERT_EQ(Write(Feature::OffsetX, 16), 0);
    EXPECT_EQ(Take(), (Calls{"module.SetOffsetX(8)", "grabber.SetOffsetX(8)"}));
    EXPECT_EQ(Read(Feature::OffsetX), 16u);
}

TEST_F(ImageFormatTest, SizesOutsideTheirLimitsOrOffTheirIncrementAreRefused)
{
    for (uint32_t width : {88u, 4216u, 2001u})
        EXPECT_EQ(Write(Feature::Width, width), GenCPStatus::InvalidParameter) << width;
    EXPECT_EQ(Write(Feature::Height, 1500), GenCPStatus::InvalidParameter);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Read(Feature::Width), 4208u);
}

TEST_F(ImageFormatTest, SmallestWidthRaisesTheScalingFactor)
{
    ASSERT_EQ(Write(Feature::Width, 96), 0);
    EXPECT_EQ(Limits(Feature::ScalingFactor)[0], 100);
    EXPECT_EQ(Read(Feature::ScalingFactor), 100u);
}

TEST_F(ImageFormatTest, ScalingComesBackWhenTheSizeAllowsItAgain)
{
    ASSERT_EQ(Write(Feature::Width, 2000), 0);
    ASSERT_EQ(Write(Feature::Height, 1496), 0);
    ASSERT_EQ(Write(Feature::ScalingFactor, 200), 0);
    ASSERT_EQ(Write(Feature::Width, 4208), 0);
    EXPECT_EQ(Read(Feature::ScalingFactor), 100u);
    ASSERT_EQ(Write(Feature::Width, 2000), 0);
    EXPECT_EQ(Read(Feature::ScalingFactor), 200u);
}

TEST_F(ImageFormatTest, CentringPutsTheOffsetAtHalfItsRange)
{
    ASSERT_EQ(Write(Feature::Width, 2000), 0);
    ASSERT_EQ(Write(Feature::Height, 1000), 0);
    Take();
    ASSERT_EQ(Write(Feature::CenterX, 0), 0);
    ASSERT_EQ(Write(Feature::CenterY, 1), 0);
    EXPECT_EQ(Take(), (Calls{"module.SetOffsetX(1104)", "grabber.SetOffsetX(1104)", "module.SetOffsetY(1056)",
                             "grabber.SetOffsetY(1056)"}));
    EXPECT_EQ(Read(Feature::OffsetX), 1104u);
    EXPECT_EQ(Read(Feature::OffsetY), 1056u);
}

TEST_F(ImageFormatTest, PixelFormatSetsPixelSizeRangeAndPayload)
{
    ASSERT_EQ(Write(Feature::PixelFormat, kYCbCr420), 0);
    EXPECT_EQ(Take(), (Calls{"grabber.SetPixelFormat(0x20C0112)", "module.SetPixelFormat(0x20C0112)",
                             "grabber.SetPayloadSize(19693440)"}));
    EXPECT_EQ(Read(Feature::PixelFormat), kYCbCr420);
    EXPECT_EQ(Read(Feature::PixelSize), 2u); // Bpp12
    EXPECT_EQ(Read(Feature::PixelDynamicRangeMax), 255u);
    EXPECT_EQ(Read(Feature::PayloadSize), 19693440u);
}

TEST_F(ImageFormatTest, FormatsTheCameraDoesNotDeliverAreRefused)
{
    EXPECT_EQ(ValidEntries(Feature::PixelFormat), 0xE0u);
    for (uint32_t code : {kMono8, 0x12345678u})
        EXPECT_EQ(Write(Feature::PixelFormat, code), GenCPStatus::InvalidParameter) << code;
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Read(Feature::PixelFormat), kYuv422Uyvy);
}

// A camera that refuses a value leaves every register as it was, and the
// grabber gets back the value both accepted.
TEST_F(ImageFormatTest, ValuesTheCameraRefusesAreNotStored)
{
    FailOn("module.SetWidth", std::runtime_error("refused"));
    EXPECT_THROW(Write(Feature::Width, 2000), std::runtime_error);
    EXPECT_EQ(Take(), (Calls{"grabber.SetWidth(2000)", "module.SetWidth(2000)", "grabber.SetWidth(4208)"}));
    EXPECT_EQ(Read(Feature::Width), 4208u);
    EXPECT_EQ(Read(Feature::PayloadSize), 26257920u);

    FailOn("module.SetPixelFormat", std::runtime_error("refused"));
    EXPECT_THROW(Write(Feature::PixelFormat, kYCbCr420), std::runtime_error);
    EXPECT_EQ(Read(Feature::PixelFormat), kYuv422Uyvy);
    EXPECT_EQ(Read(Feature::PixelSize), 3u);
}

} // namespace
