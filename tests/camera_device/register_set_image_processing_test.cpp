#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_device/registers/register_status.h"
#include "camera_device/register_set/enumeration_entries.h"
#include "tests/camera_device/register_set_fixture.h"

namespace {

using camera_device_testing::RegisterSetTest;
using Calls = std::vector<std::string>;

constexpr uint32_t kOff = 0;
constexpr uint32_t kOn = 1;
constexpr uint32_t kContinuous = 2;
constexpr uint32_t kPresetAuto = camera_enumerations::kLightSourcePreset.EntryOf("Auto");
constexpr uint32_t kTungsten2800K = camera_enumerations::kLightSourcePreset.EntryOf("Tungsten2800K");

uint32_t Signed(int32_t value)
{
    return static_cast<uint32_t>(value);
}

// The calls of the image-processing part of a configuration pass, from
// sharpness to saturation.
Calls ImageProcessingPass(const Calls &calls)
{
    const auto first = std::find(calls.begin(), calls.end(), "module.SetSharpness(0)");
    const auto last = std::find_if(first, calls.end(),
                                   [](const std::string &call) { return call.rfind("module.SetSaturation", 0) == 0; });
    if (last == calls.end())
        return {};
    return Calls(first, last + 1);
}

class ImageProcessingTest : public RegisterSetTest {
protected:
    void SetUp() override { Open(); }

    void StartAcquisition()
    {
        ASSERT_EQ(Write(Feature::AcquisitionStart, 1), 0);
        Take();
    }

    // BalanceWhiteAuto Off and a preset other than Off: the white balance
    // follows the preset.
    void FollowTungstenPreset()
    {
        ASSERT_EQ(Write(Feature::BalanceWhiteAuto, kOff), 0);
        ASSERT_EQ(Write(Feature::LightSourcePreset, kTungsten2800K), 0);
        Take();
    }

    std::vector<uint32_t> BalanceRatios()
    {
        return {Read(Feature::BalanceRatioRed), Read(Feature::BalanceRatioGreen), Read(Feature::BalanceRatioBlue)};
    }
    std::vector<uint32_t> BalanceRatioLocks()
    {
        return {Read(Feature::BalanceRatioRedLocked), Read(Feature::BalanceRatioGreenLocked),
                Read(Feature::BalanceRatioBlueLocked)};
    }
};

TEST_F(ImageProcessingTest, StartUpSendsTheImageProcessingInOrder)
{
    const Calls expected = {"module.SetSharpness(0)",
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
                            "module.SetSaturation(1)"};
    EXPECT_EQ(ImageProcessingPass(startupCalls_), expected);

    // The preset written as Off at start-up reads Auto, its only valid entry
    // while the white balance is automatic.
    EXPECT_EQ(Read(Feature::LightSourcePreset), kPresetAuto);
    EXPECT_EQ(ValidEntries(Feature::LightSourcePreset), 0x2u);
    EXPECT_EQ(Read(Feature::GammaLocked), 1u);
    EXPECT_EQ(Read(Feature::ContrastLocked), 0u);
    EXPECT_EQ(BalanceRatioLocks(), std::vector<uint32_t>(3, 0));
    EXPECT_EQ(BalanceRatios(), (std::vector<uint32_t>{6404, 4096, 6413}));
}

// Each setter sends its own operation with the register value converted.
TEST_F(ImageProcessingTest, SettersSendTheirValueToTheCamera)
{
    struct Case {
        Feature feature;
        uint32_t value;
        std::string call;
    };
    const Case cases[] = {
        {Feature::Sharpness, 75, "module.SetSharpness(0.75)"},
        {Feature::Brightness, Signed(-50), "module.SetBrightness(-0.5)"},
        {Feature::Contrast, Signed(-25), "module.SetContrast(-0.25)"},
        {Feature::Saturation, 250, "module.SetSaturation(2.5)"},
        {Feature::FlareRemoval, kOff, "module.SetFlareRemovalAuto(false)"},
        {Feature::VignettingCorrection, kOn, "module.SetVignettingCorrectionMode(true)"},
        {Feature::AutoFunctionProfile, 0, "module.SetAntiFlicker(Off)"},
        {Feature::AutoFunctionProfile, 2, "module.SetAntiFlicker(Manual_50Hz)"},
        {Feature::AutoFunctionProfile, 3, "module.SetAntiFlicker(Manual_60Hz)"},
        {Feature::AutoFunctionProfile, 1, "module.SetAntiFlicker(Auto)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(Write(c.feature, c.value), 0);
        EXPECT_EQ(Take(), Calls{c.call});
        EXPECT_EQ(Read(c.feature), c.value);
    }
}

TEST_F(ImageProcessingTest, ContrastModeHoldsItsOnlyCurveWithoutCameraCall)
{
    EXPECT_NE(Write(Feature::ContrastMode, 0), 0);
    EXPECT_EQ(Write(Feature::ContrastMode, 1), 0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Read(Feature::ContrastMode), 1u);
}

TEST_F(ImageProcessingTest, ToneMappingOffZeroesAndLocksContrast)
{
    ASSERT_EQ(Write(Feature::Contrast, 50), 0);
    Take();

    ASSERT_EQ(Write(Feature::ToneMapping, kOff), 0);
    EXPECT_EQ(Take(), (Calls{"module.SetAdaptiveToneMappingAuto(false)", "module.SetContrast(0)"}));
    EXPECT_EQ(Read(Feature::Contrast), 0u);
    EXPECT_EQ(Read(Feature::ContrastLocked), 1u);
    EXPECT_EQ(Write(Feature::Contrast, 30), GenCPStatus::WriteProtect);
    EXPECT_TRUE(Take().empty());

    ASSERT_EQ(Write(Feature::ToneMapping, kOn), 0);
    EXPECT_EQ(Take(), Calls{"module.SetAdaptiveToneMappingAuto(true)"});
    EXPECT_EQ(Read(Feature::ContrastLocked), 0u);
    EXPECT_EQ(Read(Feature::Contrast), 0u);
    EXPECT_EQ(Write(Feature::Contrast, 30), 0);
}

TEST_F(ImageProcessingTest, SrgbColorSpaceLocksGamma)
{
    EXPECT_EQ(Write(Feature::Gamma, 150), GenCPStatus::WriteProtect);

    ASSERT_EQ(Write(Feature::ColorSpace, kOff), 0);
    EXPECT_EQ(Take(), Calls{"module.SetColorSpace(Off)"});
    EXPECT_EQ(Read(Feature::GammaLocked), 0u);
    ASSERT_EQ(Write(Feature::Gamma, 150), 0);
    EXPECT_EQ(Take(), Calls{"module.SetGamma(1.5)"});
    EXPECT_EQ(Read(Feature::Gamma), 150u);

    ASSERT_EQ(Write(Feature::ColorSpace, kOn), 0);
    EXPECT_EQ(Take(), Calls{"module.SetColorSpace(sRGB)"});
    EXPECT_EQ(Read(Feature::GammaLocked), 1u);
    EXPECT_EQ(Write(Feature::Gamma, 100), GenCPStatus::WriteProtect);
    EXPECT_EQ(Read(Feature::Gamma), 150u);
}

TEST_F(ImageProcessingTest, ManualWhiteBalanceOffersEveryPresetButAutoAndResendsTheRatios)
{
    ASSERT_EQ(Write(Feature::BalanceWhiteAuto, kOff), 0);
    EXPECT_EQ(Take(), (Calls{"module.SetBalanceWhiteAuto(false)", "module.SetLightSourcePreset(None)",
                             "module.SetBalanceRatioRed(1.5634765625)", "module.SetBalanceRatioGreen(1)",
                             "module.SetBalanceRatioBlue(1.565673828125)"}));
    EXPECT_EQ(Read(Feature::LightSourcePreset), kOff);
    EXPECT_EQ(ValidEntries(Feature::LightSourcePreset), 0xFDu);
    EXPECT_NE(Write(Feature::LightSourcePreset, kPresetAuto), 0);

    // A preset makes the white balance automatic again: nothing more is sent.
    ASSERT_EQ(Write(Feature::LightSourcePreset, kTungsten2800K), 0);
    EXPECT_EQ(Take(), Calls{"module.SetLightSourcePreset(Tungsten2800K)"});
}

TEST_F(ImageProcessingTest, AutomaticWhiteBalanceForcesThePresetAuto)
{
    FollowTungstenPreset();

    ASSERT_EQ(Write(Feature::BalanceWhiteAuto, kContinuous), 0);
    EXPECT_EQ(Take(), (Calls{"module.SetBalanceWhiteAuto(true)", "module.SetLightSourcePreset(Auto)"}));
    EXPECT_EQ(Read(Feature::LightSourcePreset), kPresetAuto);
    EXPECT_EQ(ValidEntries(Feature::LightSourcePreset), 0x2u);

    // Switched Off again, the preset Auto is no longer valid and becomes Off.
    ASSERT_EQ(Write(Feature::BalanceWhiteAuto, kOff), 0);
    EXPECT_EQ(Take().at(1), "module.SetLightSourcePreset(None)");
    EXPECT_EQ(Read(Feature::LightSourcePreset), kOff);
}

TEST_F(ImageProcessingTest, PresetDuringAcquisitionHoldsTheRatiosUntilSwitchedOff)
{
    FollowTungstenPreset();
    StartAcquisition();
    EXPECT_EQ(BalanceRatioLocks(), std::vector<uint32_t>(3, 1));
    EXPECT_EQ(Write(Feature::BalanceRatioRed, 8192), GenCPStatus::WriteProtect);
    EXPECT_TRUE(Take().empty());

    // Switching the preset Off adopts what the camera's white balance
    // reached: truncated to the register unit and limited to its range.
    camera_.Module().currentBalanceRatioRed = 1.2;
    camera_.Module().currentBalanceRatioGreen = 0.5;
    camera_.Module().currentBalanceRatioBlue = 9.0;
    ASSERT_EQ(Write(Feature::LightSourcePreset, kOff), 0);
    EXPECT_EQ(Take(), (Calls{"module.SetLightSourcePreset(None)", "module.GetCurrentBalanceRatioRed()",
                             "module.SetBalanceRatioRed(1.199951171875)", "module.GetCurrentBalanceRatioGreen()",
                             "module.SetBalanceRatioGreen(1)", "module.GetCurrentBalanceRatioBlue()",
                             "module.SetBalanceRatioBlue(7.999755859375)"}));
    EXPECT_EQ(BalanceRatios(), (std::vector<uint32_t>{4915, 4096, 32767}));
    EXPECT_EQ(BalanceRatioLocks(), std::vector<uint32_t>(3, 0));
}

// The ratios are held back only while the white balance is automatic and
// acquisition is active.
TEST_F(ImageProcessingTest, BalanceRatioIsSentWhenNotHeld)
{
    const auto expectSent = [this](uint32_t value, const std::string &call) {
        ASSERT_EQ(Write(Feature::BalanceRatioGreen, value), 0);
        EXPECT_EQ(Take(), Calls{call});
        EXPECT_EQ(Read(Feature::BalanceRatioGreen), value);
    };
    {
        SCOPED_TRACE("automatic, idle");
        expectSent(8192, "module.SetBalanceRatioGreen(2)");
    }
    ASSERT_EQ(Write(Feature::BalanceWhiteAuto, kOff), 0);
    Take();
    {
        SCOPED_TRACE("manual, idle");
        expectSent(6144, "module.SetBalanceRatioGreen(1.5)");
    }
    StartAcquisition();
    {
        SCOPED_TRACE("manual, acquiring");
        EXPECT_EQ(BalanceRatioLocks(), std::vector<uint32_t>(3, 0));
        expectSent(10240, "module.SetBalanceRatioGreen(2.5)");
    }
}

// A camera that refuses a value leaves the register as it was.
TEST_F(ImageProcessingTest, RefusedCameraCallKeepsTheValue)
{
    struct Case {
        Feature feature;
        const char *operation;
        uint32_t value;
    };
    const Case cases[] = {
        {Feature::Sharpness, "module.SetSharpness", 40},
        {Feature::Saturation, "module.SetSaturation", 200},
        {Feature::AutoFunctionProfile, "module.SetAntiFlicker", 3},
        {Feature::BalanceRatioRed, "module.SetBalanceRatioRed", 8192},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.operation);
        const uint32_t before = Read(c.feature);
        FailOn(c.operation, std::runtime_error("camera refused"));
        EXPECT_THROW(Write(c.feature, c.value), std::runtime_error);
        EXPECT_EQ(Read(c.feature), before);
    }
}

// Values stored during register streaming are limited and sent once by the
// pass at its end.
TEST_F(ImageProcessingTest, StreamingEndLimitsAndSendsTheStoredValues)
{
    ASSERT_EQ(Write(Feature::StreamingStart, 1), 0);
    ASSERT_EQ(Write(Feature::ToneMapping, kOff), 0);
    ASSERT_EQ(Write(Feature::Contrast, 50), 0);
    ASSERT_EQ(Write(Feature::BalanceWhiteAuto, kOff), 0);
    ASSERT_EQ(Write(Feature::LightSourcePreset, kPresetAuto), 0);
    ASSERT_EQ(Write(Feature::BalanceRatioRed, 3000), 0);
    ASSERT_EQ(Write(Feature::Saturation, 500), 0);
    EXPECT_TRUE(Take().empty());

    ASSERT_EQ(Write(Feature::StreamingEnd, 1), 0);
    const Calls expected = {"module.SetSharpness(0)",
                            "module.SetAntiFlicker(Auto)",
                            "module.SetBrightness(0)",
                            "module.SetAdaptiveToneMappingAuto(false)",
                            "module.SetContrast(0)",
                            "module.SetColorSpace(sRGB)",
                            "module.SetGamma(1)",
                            "module.SetBalanceWhiteAuto(false)",
                            "module.SetLightSourcePreset(None)",
                            "module.SetBalanceRatioRed(1)",
                            "module.SetBalanceRatioGreen(1)",
                            "module.SetBalanceRatioBlue(1.565673828125)",
                            "module.SetFlareRemovalAuto(true)",
                            "module.SetVignettingCorrectionMode(false)",
                            "module.SetSaturation(3)"};
    EXPECT_EQ(ImageProcessingPass(Take()), expected);
    EXPECT_EQ(Read(Feature::Contrast), 0u);
    EXPECT_EQ(Read(Feature::ContrastLocked), 1u);
    EXPECT_EQ(Read(Feature::LightSourcePreset), kOff);
    EXPECT_EQ(ValidEntries(Feature::LightSourcePreset), 0xFDu);
    EXPECT_EQ(Read(Feature::BalanceRatioRed), 4096u);
    EXPECT_EQ(Read(Feature::Saturation), 300u);
}

} // namespace
