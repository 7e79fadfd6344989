// Picture and correction features of a started camera module over the
// simulated ISP: the register accesses of each setting in order, with the
// scaled values, the gamma and colour-space register, the frame-rate limit,
// and the refusals that leave the kept settings as they were.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/camera_module/image_feature_test.h"

namespace camera_module_test {
namespace {

constexpr std::uint16_t LscCtrl = 0x549A;

TEST_F(ImageFeatureTest, ScaledPictureValuesAreWrittenWithTheirScale)
{
    runSteps({
        {"sharpness 1.0 is 7.99", [](CameraModuleAP1302 &m) { m.SetSharpness(1.0); }, {"W 0x7010=0x7fd7"}},
        {"sharpness -1.0", [](CameraModuleAP1302 &m) { m.SetSharpness(-1.0); }, {"W 0x7010=0x8029"}},
        {"brightness as given", [](CameraModuleAP1302 &m) { m.SetBrightness(0.5); }, {"W 0x7000=0x800"}},
        {"contrast 0.2 is 1.0", [](CameraModuleAP1302 &m) { m.SetContrast(0.2); }, {"W 0x7002=0x1000"}},
        {"saturation as given", [](CameraModuleAP1302 &m) { m.SetSaturation(1.25); }, {"W 0x7006=0x1400"}},
    });
    EXPECT_EQ(log_.texts(Level::Verbose),
              (Strings{"SetSharpness(1)", "SetSharpness: SHARPEN_VALUE = 7.99", "SetSharpness(-1)",
                       "SetSharpness: SHARPEN_VALUE = -7.99", "SetBrightness(0.5)", "SetBrightness: BRIGHTNESS = 0.5",
                       "SetContrast(0.2)", "SetContrast: CONTRAST = 1", "SetSaturation(1.25)"}));
}

TEST_F(ImageFeatureTest, AScaledValueTheRegisterCannotHoldIsRefusedWithoutAnAccess)
{
    const struct {
        std::function<void(CameraModuleAP1302 &)> call;
        std::string error;
    } cases[] = {
        {[](CameraModuleAP1302 &m) { m.SetSharpness(1.002); },
         "SHARPEN_VALUE: Value 8.00586 outside range -8...7.99976."},
        {[](CameraModuleAP1302 &m) { m.SetContrast(1.6); }, "CONTRAST: Value 8 outside range -8...7.99976."},
        {[](CameraModuleAP1302 &m) { m.SetBrightness(-9.0); }, "BRIGHTNESS: Value -9 outside range -8...7.99976."},
        {[](CameraModuleAP1302 &m) { m.SetSaturation(8.0); }, "SATURATION: Value 8 outside range -8...7.99976."},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.error);
        EXPECT_EQ(errorTextOf([&] { testCase.call(*module_); }), testCase.error);
        EXPECT_EQ(accesses(), Strings{});
    }
}

// GAMMA holds the inverse of the factor with colour space Off, and 0.0 for
// sRGB; a factor of 0.0 means "not set" and is never written.
TEST_F(ImageFeatureTest, GammaAndColourSpaceShareOneRegister)
{
    runSteps({
        {"Off before any factor", [](CameraModuleAP1302 &m) { m.SetColorSpace(ColorSpace::Off); }, {}},
        {"factor 2.2", [](CameraModuleAP1302 &m) { m.SetGamma(2.2); }, {"W 0x700a=0x746"}},
        {"sRGB", [](CameraModuleAP1302 &m) { m.SetColorSpace(ColorSpace::sRGB); }, {"W 0x700a=0x0"}},
        {"factor under sRGB", [](CameraModuleAP1302 &m) { m.SetGamma(0.5); }, {"W 0x700a=0x0"}},
        {"Off again", [](CameraModuleAP1302 &m) { m.SetColorSpace(ColorSpace::Off); }, {"W 0x700a=0x2000"}},
        {"factor 0", [](CameraModuleAP1302 &m) { m.SetGamma(0.0); }, {}},
    });
    EXPECT_EQ(log_.texts(Level::Verbose),
              (Strings{"SetColorSpace(Off)", "SetGamma(2.2)", "SetGammaReg: 0.454545", "SetColorSpace(sRGB)",
                       "SetGammaReg: 0", "SetGamma(0.5)", "SetGammaReg: 0", "SetColorSpace(Off)", "SetGammaReg: 2",
                       "SetGamma(0)"}));
    EXPECT_EQ(log_.texts(Level::Error),
              (Strings{"SetGammaReg: Cannot set gamma factor 0.0", "SetGammaReg: Cannot set gamma factor 0.0"}));
}

// A factor whose inverse GAMMA cannot hold is refused in either colour
// space, so switching to Off afterwards writes the factor kept before.
TEST_F(ImageFeatureTest, AGammaFactorTheRegisterCannotHoldIsNotKept)
{
    module_->SetGamma(2.0);
    EXPECT_EQ(errorTextOf([&] { module_->SetGamma(0.1); }), "GAMMA: Value 10 outside range -8...7.99976.");
    module_->SetColorSpace(ColorSpace::sRGB);
    EXPECT_THROW(module_->SetGamma(-0.1), std::range_error);
    accesses();
    module_->SetColorSpace(ColorSpace::Off);
    EXPECT_EQ(accesses(), Strings{"W 0x700a=0x800"});
}

TEST_F(ImageFeatureTest, TheFrameRateIsWrittenOnlyWhileItsLimitIsEnabled)
{
    runSteps({
        {"rate while disabled", [](CameraModuleAP1302 &m) { m.SetAcquisitionFrameRate(30.0); }, {}},
        {"enable", [](CameraModuleAP1302 &m) { m.SetAcquisitionFrameRateEnable(true); }, {"W 0x2020=0x1e00"}},
        {"rate while enabled", [](CameraModuleAP1302 &m) { m.SetAcquisitionFrameRate(12.5); }, {"W 0x2020=0xc80"}},
        {"disable", [](CameraModuleAP1302 &m) { m.SetAcquisitionFrameRateEnable(false); }, {"W 0x2020=0xffe6"}},
    });
    EXPECT_EQ(log_.texts(Level::Verbose),
              (Strings{"SetAcquisitionFrameRate(30)", "SetAcquisitionFrameRateEnable(1)",
                       "SetAcquisitionFrameRate(12.5)", "SetAcquisitionFrameRateEnable(0)"}));
}

// Also while the limit is off, so enabling it writes the rate kept before.
TEST_F(ImageFeatureTest, AFrameRateTheRegisterCannotHoldIsNotKept)
{
    module_->SetAcquisitionFrameRate(30.0);
    EXPECT_EQ(errorTextOf([&] { module_->SetAcquisitionFrameRate(256.0); }),
              "PREVIEW_MAX_FPS: Value 256 outside range 0...255.996.");
    EXPECT_THROW(module_->SetAcquisitionFrameRate(-1.0), std::range_error);
    EXPECT_EQ(accesses(), Strings{});
    module_->SetAcquisitionFrameRateEnable(true);
    EXPECT_EQ(accesses(), Strings{"W 0x2020=0x1e00"});
}

// The manual modes write the frequency first; Off and Auto keep it.
TEST_F(ImageFeatureTest, AntiFlickerWritesFrequencyAndMode)
{
    runSteps({
        {"60 Hz",
         [](CameraModuleAP1302 &m) { m.SetAntiFlicker(LightFrequencyMode::Manual_60Hz); },
         {"R 0x5440=0x0", "W 0x5440=0x3c00", "R 0x5440=0x3c00", "W 0x5440=0x3c01"}},
        {"Auto",
         [](CameraModuleAP1302 &m) { m.SetAntiFlicker(LightFrequencyMode::Auto); },
         {"R 0x5440=0x3c01", "W 0x5440=0x3c02"}},
        {"50 Hz",
         [](CameraModuleAP1302 &m) { m.SetAntiFlicker(LightFrequencyMode::Manual_50Hz); },
         {"R 0x5440=0x3c02", "W 0x5440=0x3202", "R 0x5440=0x3202", "W 0x5440=0x3201"}},
        {"Off",
         [](CameraModuleAP1302 &m) { m.SetAntiFlicker(LightFrequencyMode::Off); },
         {"R 0x5440=0x3201", "W 0x5440=0x3200"}},
        {"outside the enumeration",
         [](CameraModuleAP1302 &m) { m.SetAntiFlicker(static_cast<LightFrequencyMode>(4)); },
         {}},
    });
    EXPECT_EQ(log_.texts(Level::Verbose),
              (Strings{"SetAntiFlicker(Manual_60Hz)", "SetAntiFlicker(Auto)", "SetAntiFlicker(Manual_50Hz)",
                       "SetAntiFlicker(Off)", "SetAntiFlicker(4)"}));
}

TEST_F(ImageFeatureTest, ToneMappingAndFlareRemovalSwitchTheirRegisters)
{
    runSteps({
        {"tone mapping off", [](CameraModuleAP1302 &m) { m.SetAdaptiveToneMappingAuto(false); }, {"W 0x52ca=0x0"}},
        {"tone mapping on", [](CameraModuleAP1302 &m) { m.SetAdaptiveToneMappingAuto(true); }, {"W 0x52ca=0x43f"}},
        {"flare removal on",
         [](CameraModuleAP1302 &m) { m.SetFlareRemovalAuto(true); },
         {"R 0x53b4=0x0", "W 0x53b4=0xf"}},
        {"flare removal off",
         [](CameraModuleAP1302 &m) { m.SetFlareRemovalAuto(false); },
         {"R 0x53b4=0xf", "W 0x53b4=0x0"}},
    });
    EXPECT_EQ(log_.texts(Level::Verbose),
              (Strings{"SetAdaptiveToneMappingAuto mode=0", "SetAdaptiveToneMappingAuto mode=1",
                       "SetFlareRemovalAuto mode=1", "SetFlareRemovalAuto mode=0"}));
}

// Eleven read-modify-writes switch it on from any start; switching off
// clears the mode fields and keeps bits 10 to 15.
TEST_F(ImageFeatureTest, VignettingCorrectionSetsItsFieldsOneByOne)
{
    const Strings switchOn = {"R 0x549a=0x0",    "W 0x549a=0x400",  "R 0x549a=0x400",  "W 0x549a=0xc00",
                              "R 0x549a=0xc00",  "W 0x549a=0xc02",  "R 0x549a=0xc02",  "W 0x549a=0xc0e",
                              "R 0x549a=0xc0e",  "W 0x549a=0xc2e",  "R 0x549a=0xc2e",  "W 0x549a=0xcae",
                              "R 0x549a=0xcae",  "W 0x549a=0xeae",  "R 0x549a=0xeae",  "W 0x549a=0x1eae",
                              "R 0x549a=0x1eae", "W 0x549a=0x3eae", "R 0x549a=0x3eae", "W 0x549a=0x7eae",
                              "R 0x549a=0x7eae", "W 0x549a=0xfeae"};
    module_->SetVignettingCorrectionMode(true);
    EXPECT_EQ(accesses(), switchOn);
    module_->SetVignettingCorrectionMode(false);
    EXPECT_EQ(accesses(),
              (Strings{"R 0x549a=0xfeae", "W 0x549a=0xfeac", "R 0x549a=0xfeac", "W 0x549a=0xfea0", "R 0x549a=0xfea0",
                       "W 0x549a=0xfe80", "R 0x549a=0xfe80", "W 0x549a=0xfe00", "R 0x549a=0xfe00", "W 0x549a=0xfc00"}));
    for (std::uint32_t start : {0x0000u, 0x0155u, 0x03FFu}) {
        SCOPED_TRACE(start);
        model_.setRegister(LscCtrl, start);
        module_->SetVignettingCorrectionMode(true);
        EXPECT_EQ(model_.registerValue(LscCtrl), 0xFEAEu);
        module_->SetVignettingCorrectionMode(false);
        EXPECT_EQ(model_.registerValue(LscCtrl), 0xFC00u);
    }
    EXPECT_EQ(log_.texts(Level::Verbose)[0], "SetVignettingCorrectionMode mode=1");
}

} // namespace
} // namespace camera_module_test
