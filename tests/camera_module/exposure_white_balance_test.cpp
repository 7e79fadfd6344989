// Exposure, gain and white balance of a started camera module over the
// simulated ISP: the register accesses of each setting in order, the
// read-backs of what the ISP applies, and the refusals that leave the kept
// settings as they were.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/camera_module/image_feature_test.h"

namespace camera_module_test {
namespace {

constexpr std::uint16_t AeGain = 0x0192;
constexpr std::uint16_t AeExposureTime = 0x0194;
constexpr std::uint16_t AwbStatusA = 0x01D0;
constexpr std::uint16_t AwbStatusB = 0x01D2;

TEST_F(ImageFeatureTest, TheAeModeCombinesBothAutomaticFlags)
{
    runSteps({
        {"ExposureAuto off",
         [](CameraModuleAP1302 &m) { m.SetExposureAuto(false); },
         {"R 0x5002=0x20c", "W 0x5002=0x209"}},
        {"GainAuto off", [](CameraModuleAP1302 &m) { m.SetGainAuto(false); }, {"R 0x5002=0x209", "W 0x5002=0x200"}},
        {"ExposureAuto on",
         [](CameraModuleAP1302 &m) { m.SetExposureAuto(true); },
         {"R 0x5002=0x200", "W 0x5002=0x20a"}},
        {"GainAuto on", [](CameraModuleAP1302 &m) { m.SetGainAuto(true); }, {"R 0x5002=0x20a", "W 0x5002=0x20c"}},
    });
    EXPECT_EQ(log_.texts(Level::Verbose),
              (Strings{"SetExposureAuto(0)", " SetAeCtrlMode ExposureAuto=0 GainAuto=1 => mode=0x9", "SetGainAuto(0)",
                       " SetAeCtrlMode ExposureAuto=0 GainAuto=0 => mode=0x0", "SetExposureAuto(1)",
                       " SetAeCtrlMode ExposureAuto=1 GainAuto=0 => mode=0xa", "SetGainAuto(1)",
                       " SetAeCtrlMode ExposureAuto=1 GainAuto=1 => mode=0xc"}));
}

// Both are written whatever the automatic modes hold.
TEST_F(ImageFeatureTest, ExposureTimeAndGainAreWrittenAsGiven)
{
    runSteps({
        {"exposure time with ExposureAuto on",
         [](CameraModuleAP1302 &m) { m.SetExposureTime_us(5000); },
         {"W 0x500c=0x1388"}},
        {"gain 1.5", [](CameraModuleAP1302 &m) { m.SetGainFactor(1.5); }, {"W 0x5006=0x180"}},
        {"gain 0", [](CameraModuleAP1302 &m) { m.SetGainFactor(0.0); }, {"W 0x5006=0x0"}},
        {"largest gain, rounded down", [](CameraModuleAP1302 &m) { m.SetGainFactor(255.998); }, {"W 0x5006=0xffff"}},
    });
    EXPECT_EQ(log_.texts(Level::Verbose), (Strings{"SetExposureTime_us(5000)", "SetGainFactor(1.5)", "SetGainFactor(0)",
                                                   "SetGainFactor(255.998)"}));
}

TEST_F(ImageFeatureTest, AGainTheRegisterCannotHoldIsRefusedWithoutAnAccess)
{
    for (double gain : {256.0, 255.998046875, -0.5}) {
        SCOPED_TRACE(gain);
        EXPECT_THROW(module_->SetGainFactor(gain), std::range_error);
        EXPECT_EQ(accesses(), Strings{});
    }
    EXPECT_EQ(errorTextOf([&] { module_->SetGainFactor(256.0); }),
              "AE_MANUAL_GAIN: Value 256 outside range 0...255.996.");
    EXPECT_EQ(log_.texts(Level::Error).back(), "AE_MANUAL_GAIN: Value 256 outside range 0...255.996.");
}

TEST_F(ImageFeatureTest, ReadsBackTheExposureTimeAndGainTheIspApplies)
{
    model_.setRegister(AeExposureTime, 20000);
    model_.setRegister(AeGain, 0x0180);
    EXPECT_EQ(module_->GetCurrentExposureTime_us(), 20000u);
    EXPECT_EQ(module_->GetCurrentGainFactor(), 1.5);
    EXPECT_EQ(accesses(), (Strings{"R 0x0194=0x4e20", "R 0x0192=0x180"}));
    EXPECT_EQ(log_.texts(Level::Debug),
              (Strings{"GetCurrentExposureTime_us: AE_EXP_TIME = 20000", "GetCurrentGainFactor: AE_GAIN = 1.5"}));
}

// Ratios set in an automatic mode wait for manual white balance; a preset
// resets the override gains, and None returns to the kept ratios.
TEST_F(ImageFeatureTest, TheWhiteBalanceModeDecidesWhetherRatiosAreWrittenOrKept)
{
    runSteps({
        {"ratio in automatic mode", [](CameraModuleAP1302 &m) { m.SetBalanceRatioRed(2.0); }, {}},
        {"manual",
         [](CameraModuleAP1302 &m) { m.SetBalanceWhiteAuto(false); },
         {"R 0x5100=0x0", "W 0x5100=0x0", "W 0x510c=0x200", "W 0x510e=0x100", "W 0x5110=0x100"}},
        {"ratio in manual mode", [](CameraModuleAP1302 &m) { m.SetBalanceRatioBlue(0.5); }, {"W 0x5110=0x80"}},
        {"read-back in manual mode", [](CameraModuleAP1302 &m) { EXPECT_EQ(m.GetCurrentBalanceRatioBlue(), 0.5); }, {}},
        {"preset",
         [](CameraModuleAP1302 &m) { m.SetLightSourcePreset(LightSourcePreset::Tungsten2800K); },
         {"R 0x5100=0x0", "W 0x5100=0x2", "W 0x510c=0x0", "W 0x510e=0x0", "W 0x5110=0x0"}},
        {"read-back under a preset",
         [](CameraModuleAP1302 &m) { EXPECT_EQ(m.GetCurrentBalanceRatioGreen(), 1.0); },
         {"R 0x01d0=0x0", "R 0x01d2=0x0"}},
        {"preset None: the ratios read back",
         [](CameraModuleAP1302 &m) { m.SetLightSourcePreset(LightSourcePreset::None); },
         {"R 0x5100=0x2", "W 0x5100=0x0", "W 0x510c=0x100", "W 0x510e=0x100", "W 0x5110=0x100"}},
        {"automatic",
         [](CameraModuleAP1302 &m) { m.SetBalanceWhiteAuto(true); },
         {"R 0x5100=0x0", "W 0x5100=0xf", "W 0x510c=0x0", "W 0x510e=0x0", "W 0x5110=0x0"}},
    });
    EXPECT_EQ(log_.texts(Level::Verbose),
              (Strings{"SetBalanceRatioRed value=2", "SetBalanceWhiteAuto autoMode=0", "SetBalanceRatioBlue value=0.5",
                       "SetLightSourcePreset(Tungsten2800K)", "SetLightSourcePreset(None)",
                       "SetBalanceWhiteAuto autoMode=1"}));
}

// Every read-back refreshes all three ratios, which manual white balance
// then writes.
TEST_F(ImageFeatureTest, ReadsBackTheRatiosOfTheAwbStatusInAnAutomaticMode)
{
    model_.setRegister(AwbStatusA, 0x0800); // 0.5
    model_.setRegister(AwbStatusB, 0x1800); // 1.5
    EXPECT_EQ(module_->GetCurrentBalanceRatioRed(), 2.0);
    EXPECT_EQ(module_->GetCurrentBalanceRatioGreen(), 1.0);
    EXPECT_DOUBLE_EQ(module_->GetCurrentBalanceRatioBlue(), 1.414213562373095);
    EXPECT_EQ(log_.texts(Level::Debug), (Strings{"GetCurrentBalanceRatioRed last AWB measured red=2",
                                                 "GetCurrentBalanceRatioGreen last AWB measured green=1",
                                                 "GetCurrentBalanceRatioBlue last AWB measured blue = 1.41421"}));
    accesses();
    module_->SetBalanceWhiteAuto(false);
    EXPECT_EQ(accesses(),
              (Strings{"R 0x5100=0x0", "W 0x5100=0x0", "W 0x510c=0x200", "W 0x510e=0x100", "W 0x5110=0x16a"}));
}

// An automatic white balance far from unity reads back a ratio beyond the
// override gains' range: manual white balance, through BalanceWhiteAuto or
// the preset None, writes the nearest gain the register holds and reports it.
TEST_F(ImageFeatureTest, ManualWhiteBalanceKeepsReadBackRatiosWithinTheOverrideGains)
{
    const struct {
        const char *what;
        std::function<void(CameraModuleAP1302 &)> toManual;
        const char *modeBefore;
    } cases[] = {
        {"BalanceWhiteAuto off", [](CameraModuleAP1302 &m) { m.SetBalanceWhiteAuto(false); }, "R 0x5100=0xf"},
        {"preset None",
         [](CameraModuleAP1302 &m) {
             m.SetLightSourcePreset(LightSourcePreset::Daylight6500K);
             m.GetCurrentBalanceRatioRed();
             m.SetLightSourcePreset(LightSourcePreset::None);
         },
         "R 0x5100=0x5"},
    };
    model_.setRegister(AwbStatusA, 0x7000); // 7.0
    model_.setRegister(AwbStatusB, 0x7fff); // 7.99976
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        module_->SetBalanceWhiteAuto(true);
        EXPECT_NEAR(module_->GetCurrentBalanceRatioRed(), 181.0, 0.05);
        accesses();
        log_.clear();
        EXPECT_NO_THROW(testCase.toManual(*module_));
        const Strings written = accesses();
        ASSERT_GE(written.size(), 5u);
        EXPECT_EQ(
            Strings(written.end() - 5, written.end()),
            (Strings{testCase.modeBefore, "W 0x5100=0x0", "W 0x510c=0x7fff", "W 0x510e=0x100", "W 0x5110=0x16a"}));
        EXPECT_EQ(module_->GetCurrentBalanceRatioRed(), 32767.0 / 256.0);
        EXPECT_EQ(accesses(), Strings{});
        EXPECT_EQ(log_.texts(Level::Warning),
                  Strings{"ApplyWhiteBalance red ratio 181.004 lies outside the override gain range, applied as "
                          "127.996"});
    }
}

// A ratio the override gain cannot hold is refused in every mode, and a
// ratio whose write fails is not kept: manual white balance later writes the
// ratio kept before.
TEST_F(ImageFeatureTest, ARefusedOrUnwrittenRatioIsNotKept)
{
    const struct {
        const char *what;
        bool manual;
        std::function<void(CameraModuleAP1302 &)> call;
        std::string error;
    } cases[] = {
        {"red in manual mode", true, [](CameraModuleAP1302 &m) { m.SetBalanceRatioRed(128.0); },
         "AWB_OVERRIDE_GAIN_0: Value 128 outside range -128...127.996."},
        {"green in automatic mode", false, [](CameraModuleAP1302 &m) { m.SetBalanceRatioGreen(-129.0); },
         "AWB_OVERRIDE_GAIN_1: Value -129 outside range -128...127.996."},
        {"blue in automatic mode", false, [](CameraModuleAP1302 &m) { m.SetBalanceRatioBlue(200.0); },
         "AWB_OVERRIDE_GAIN_2: Value 200 outside range -128...127.996."},
        {"blue in manual mode, the bus failing", true,
         [this](CameraModuleAP1302 &m) {
             model_.failAccess(1);
             m.SetBalanceRatioBlue(3.0);
         },
         "failed: "},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        module_->SetBalanceWhiteAuto(true);
        module_->SetBalanceWhiteAuto(testCase.manual ? false : true);
        accesses();
        const std::string error = errorTextOf([&] { testCase.call(*module_); });
        EXPECT_NE(error.find(testCase.error), std::string::npos) << error;
        if (testCase.manual) {
            EXPECT_EQ(module_->GetCurrentBalanceRatioBlue(), 1.0);
        }
        accesses();
        module_->SetBalanceWhiteAuto(false);
        const std::string modeBefore = testCase.manual ? "R 0x5100=0x0" : "R 0x5100=0xf";
        EXPECT_EQ(accesses(),
                  (Strings{modeBefore, "W 0x5100=0x0", "W 0x510c=0x100", "W 0x510e=0x100", "W 0x5110=0x100"}));
    }
}

TEST_F(ImageFeatureTest, APresetOutsideTheTableIsRefusedAndChangesNothing)
{
    module_->SetLightSourcePreset(LightSourcePreset::None);
    accesses();
    EXPECT_EQ(errorTextOf([&] { module_->SetLightSourcePreset(static_cast<LightSourcePreset>(8)); }),
              "SetLightSourcePreset: unknown light source preset 8");
    EXPECT_EQ(accesses(), Strings{});
    EXPECT_EQ(log_.texts(Level::Verbose).back(), "SetLightSourcePreset(8)");
    module_->SetBalanceRatioRed(3.0); // still manual: written at once
    EXPECT_EQ(accesses(), Strings{"W 0x510c=0x300"});
}

} // namespace
} // namespace camera_module_test
