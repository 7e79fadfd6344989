#include <string>
#include <utility>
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

constexpr uint32_t kYuv422 = PixelFormatCode("YUV422_8");
constexpr uint32_t kYuv422Uyvy = PixelFormatCode("YUV422_8_UYVY");

TEST_F(RegisterSetTest, StartUpInstallsTheFeatureMapAndShowsTheStartUpValues)
{
    camera_.Module().firmwareVersion = "3.1.4";
    camera_.Grabber().devicePath = "/dev/video5";
    Open();
    EXPECT_EQ(handler_.installed, &set_->FeatureMap());

    const std::pair<Feature, uint32_t> expected[] = {
        {Feature::PixelSize, 3},
        {Feature::PixelDynamicRangeMax, 255},
        {Feature::ScaledSensorWidth, 4208},
        {Feature::ScaledSensorHeight, 3120},
        {Feature::StreamingStartAvailable, 1},
        {Feature::StreamingEndAvailable, 0},
        {Feature::AcquisitionStartAvailable, 1},
        {Feature::AcquisitionStopAvailable, 1},
        {Feature::OverheatAvailable, 1},
        {Feature::WidthMax, 4208},
        {Feature::HeightMax, 3120},
        {Feature::PayloadSize, 26257920},
        {Feature::PixelFormatLocked, 0},
        {Feature::WidthLocked, 0},
        {Feature::TLParamsLockedLocked, 0},
        {Feature::PixelFormat, kYuv422Uyvy},
        {Feature::ExposureAuto, 2},
        {Feature::ExposureTime, 10000},
        {Feature::Gain, 256},
        {Feature::GainAuto, 2},
        {Feature::TestPattern, 0},
        {Feature::AcquisitionFrameRate, 2559},
        {Feature::AcquisitionFrameRateEnable, 0},
        {Feature::Width, 4208},
        {Feature::Height, 3120},
        {Feature::OffsetX, 0},
        {Feature::OffsetY, 0},
        {Feature::ScalingFactor, 100},
        {Feature::TLParamsLocked, 0},
        {Feature::DeviceReset, 0},
    };
    for (const auto &[feature, value] : expected)
        EXPECT_EQ(Read(feature), value) << SpecOf(feature).className;
    EXPECT_EQ(Limits(Feature::ExposureTime), (Numbers{68, 2300000, 1}));
    EXPECT_EQ(Limits(Feature::Width), (Numbers{96, 4208, 8}));
    EXPECT_EQ(Limits(Feature::ScalingFactor), (Numbers{30, 100, 1}));
    EXPECT_EQ(ValidEntries(Feature::ExposureAuto), 0x5u);

    char text[16] = {};
    ASSERT_EQ(Map().read(SpecOf(Feature::DeviceFirmwareVersion).address, text, sizeof text - 1), 0);
    EXPECT_STREQ(text, "3.1.4");
    ASSERT_EQ(Map().read(SpecOf(Feature::DevicePath).address, text, sizeof text - 1), 0);
    EXPECT_STREQ(text, "/dev/video5");
}

TEST_F(RegisterSetTest, StartUpSendsTheWholeConfigurationInOrder)
{
    Open();
    EXPECT_EQ(startupCalls_, (Calls{
                                 "grabber.SetPixelFormat(0x210001F)",
                                 "module.SetPixelFormat(0x210001F)",
                                 "grabber.SetWidth(4208)",
                                 "module.SetWidth(4208)",
                                 "grabber.SetHeight(3120)",
                                 "module.SetHeight(3120)",
                                 "module.SetScalingFactor(1)",
                                 "module.SetOffsetX(0)",
                                 "grabber.SetOffsetX(0)",
                                 "module.SetOffsetY(0)",
                                 "grabber.SetOffsetY(0)",
                                 "module.SetExposureAuto(true)",
                                 "module.SetExposureTime_us(10000)",
                                 "module.SetGainAuto(true)",
                                 "module.SetGainFactor(1)",
                                 "module.SetTestPattern(0)",
                                 "module.SetAcquisitionFrameRateEnable(false)",
                                 "module.SetAcquisitionFrameRate(255.89999389648438)",
                                 "module.SetSharpness(0)",
                                 "module.SetAntiFlicker(Auto)",
                                 "module.SetBrightness(0)",
                                 "module.SetAdaptiveToneMappingAuto(true)",
                                 "module.SetContrast(0)",
                                 "module.SetColorSpace(sRGB)",
                                 "module.SetGamma(1)",
                                 "module.SetBalanceWhiteAuto(true)",
                                 "module.SetLightSourcePreset(Auto)",
                                 "module.SetBalanceRatioRed(1.5634765625)",
                                 "module.SetBalanceRatioGreen(1)",
                                 "module.SetBalanceRatioBlue(1.565673828125)",
                                 "module.SetFlareRemovalAuto(true)",
                                 "module.SetVignettingCorrectionMode(false)",
                                 "module.SetSaturation(1)",
                                 "grabber.SetPayloadSize(26257920)",
                                 "module.ConfigurePeriodicSignal(0, 0, DigitalIoLine 0, RisingEdge)",
                                 "module.ConfigureTrigger(FrameStart, false, DigitalIoLine 0, LevelHigh, 0)",
                             }));
}

TEST_F(RegisterSetTest, StartUpAsksThePlatformWithTheCameraLimits)
{
    Open();
    ASSERT_EQ(agent_->askedConstraints.size(), 1u);
    const SizeConstraints &asked = agent_->askedConstraints[0];
    EXPECT_EQ((Numbers{int32_t(asked.minWidth), int32_t(asked.maxWidth), int32_t(asked.widthIncrement),
                       int32_t(asked.minHeight), int32_t(asked.maxHeight), int32_t(asked.heightIncrement)}),
              (Numbers{96, 4208, 8, 64, 3120, 8}));
    ASSERT_EQ(agent_->askedFormats.size(), 1u);
    EXPECT_EQ(agent_->askedFormats[0].size(), 13u);
}

TEST_F(RegisterSetTest, PlatformWithoutTheStartUpFormatGetsTheLowestDeliverableOne)
{
    agentSettings_.undeliverableFormats = {kYuv422Uyvy};
    Open();
    EXPECT_EQ(startupCalls_[0], "grabber.SetPixelFormat(0x2100032)");
    EXPECT_EQ(Read(Feature::PixelFormat), kYuv422);
    EXPECT_EQ(ValidEntries(Feature::PixelFormat), 0xA0u);
    EXPECT_EQ(Write(Feature::PixelFormat, kYuv422Uyvy), GenCPStatus::InvalidParameter);
}

// A camera no pixel format of which the platform delivers cannot stream:
// the start-up fails before the port gets the map or the camera any value.
TEST_F(RegisterSetTest, PlatformDeliveringNoCameraFormatFailsTheStartUp)
{
    agentSettings_.undeliverableFormats = {kYuv422, kYuv422Uyvy, 0x020C0112};
    EXPECT_THROW(Open(), std::runtime_error);
    EXPECT_EQ(handler_.installed, nullptr);
    EXPECT_TRUE(Take().empty());
}

TEST_F(RegisterSetTest, PlatformSizeLimitsCentreTheImage)
{
    agentSettings_.sizeConstraints = SizeConstraints{96, 1920, 8, 64, 1080, 8};
    Open();
    EXPECT_EQ(Read(Feature::Width), 1920u);
    EXPECT_EQ(Read(Feature::Height), 1080u);
    EXPECT_EQ(Read(Feature::OffsetX), 1144u);
    EXPECT_EQ(Read(Feature::OffsetY), 1016u);
    EXPECT_EQ(Limits(Feature::ScalingFactor), (Numbers{30, 219, 1}));
    EXPECT_EQ(Read(Feature::WidthMax), 1920u);
    EXPECT_EQ(Read(Feature::HeightMax), 1080u);
    EXPECT_EQ(Calls(startupCalls_.begin() + 7, startupCalls_.begin() + 11),
              (Calls{"module.SetOffsetX(1144)", "grabber.SetOffsetX(1144)", "module.SetOffsetY(1016)",
                     "grabber.SetOffsetY(1016)"}));
}

} // namespace
