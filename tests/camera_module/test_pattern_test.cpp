// The test pattern of a started camera module over the simulated ISP: what
// a pattern saves and writes, the settings it holds back while it is on,
// and the restore that puts every overridden register back, also when the
// bus fails in the middle of it and the restore is tried again, and when
// the module is destroyed with a pattern on.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/camera_module/image_feature_test.h"

namespace camera_module_test {
namespace {

constexpr std::uint16_t SensorSelect = 0x600C;
constexpr std::uint32_t SensorField = 0x0003;

// What the ISP holds before a pattern in the registers a pattern overrides
// and saves.
const struct {
    std::uint16_t address;
    std::uint32_t value;
} SavedBefore[] = {
    {SensorSelect, 0x0002}, // SENSOR 2
    {0x2014, 0x0013},       // PREVIEW_SENSOR_MODE
    {0x5100, 0x0120},       // AWB_CTRL, MODE 0
    {0x515C, 0x0042},       // AWB_CALIB_NCC
    {0x5102, 0x1111},       // AWB_MANUAL_QX
    {0x5104, 0xF000},       // AWB_MANUAL_QY, negative
};

// The saved registers, read before the first pattern.
const Strings SaveReads = {"R 0x600c=0x2",  "R 0x2014=0x13",   "R 0x5100=0x120",
                           "R 0x515c=0x42", "R 0x5102=0x1111", "R 0x5104=0xf000"};

// Manual AE at unity gain, fixed AWB, linear gamma, no override gains and no
// tone mapping; AE_CTRL holds `aeCtrl` before.
Strings neutralSettings(const std::string &aeCtrl)
{
    return {"R 0x5002=" + aeCtrl, "W 0x5002=0x200",  "W 0x5006=0x100", "W 0x5100=0x0",
            "W 0x515c=0x0",       "W 0x5104=0x5000", "W 0x5102=0x0",   "W 0x700a=0x1000",
            "W 0x510c=0x0",       "W 0x510e=0x0",    "W 0x5110=0x0",   "W 0x52ca=0x0"};
}

// TP_MODE, then the SENSOR field 0, as read-modify-writes of SENSOR_SELECT.
Strings selectPattern(const std::string &before, const std::string &withTpMode, const std::string &sensorZero)
{
    return {"R 0x600c=" + before, "W 0x600c=" + withTpMode, "R 0x600c=" + withTpMode, "W 0x600c=" + sensorZero};
}

Strings colours(const std::string &value)
{
    return {"W 0x6042=" + value, "W 0x6044=" + value, "W 0x6048=" + value, "W 0x6046=" + value};
}

const Strings PatternSensorMode = {"W 0x2014=0x0"};

class TestPatternTest : public ImageFeatureTest {
protected:
    void presetSavedRegisters()
    {
        for (const auto &reg : SavedBefore)
            model_.setRegister(reg.address, reg.value);
    }

    // A setting for every feature the restore writes back, none at the
    // value a pattern holds.
    void applyFeatureSettings()
    {
        module_->SetGamma(2.5);
        module_->SetExposureAuto(false);
        module_->SetGainFactor(3.0);
        module_->SetBalanceWhiteAuto(false);
        module_->SetBalanceRatioRed(1.5);
        module_->SetAdaptiveToneMappingAuto(false);
    }

    // Whether every register a pattern overrides holds its saved value, or
    // the value of the module's setting (applyFeatureSettings), except those
    // at `skipped`; names the first that does not.
    std::string firstRegisterNotRestored(std::uint16_t skipped = 0)
    {
        const struct {
            std::uint16_t address;
            std::uint32_t mask;
            std::uint32_t value;
        } expected[] = {
            {SensorSelect, SensorField, 0x0002},
            {0x2014, 0xFFFF, 0x0013},
            {0x5100, 0xFFFF, 0x0120}, // MODE 0: manual white balance
            {0x515C, 0xFFFF, 0x0042},
            {0x5102, 0xFFFF, 0x1111},
            {0x5104, 0xFFFF, 0xF000},
            {0x700A, 0xFFFF, 0x0666}, // 1 / 2.5
            {0x5002, 0x000F, 0x9},    // ExposureAuto off, GainAuto on
            {0x5006, 0xFFFF, 0x0300}, // 3.0
            {0x510C, 0xFFFF, 0x0180}, // 1.5
            {0x510E, 0xFFFF, 0x0100},
            {0x5110, 0xFFFF, 0x0100},
            {0x52CA, 0xFFFF, 0x0000},
        };
        for (const auto &reg : expected)
            if (reg.address != skipped && (model_.registerValue(reg.address) & reg.mask) != reg.value)
                return story({{sim::IspAccess::Operation::Read, reg.address, 16, model_.registerValue(reg.address)}})
                    .front();
        return "all restored";
    }
};

TEST_F(TestPatternTest, TheFirstPatternSavesTheIspSettingsThenWritesThePattern)
{
    presetSavedRegisters();
    module_->SetTestPattern(3);
    EXPECT_EQ(accesses(),
              concat({SaveReads, neutralSettings("0x20c"), selectPattern("0x2", "0x302", "0x300"), PatternSensorMode}));
    EXPECT_EQ(log_.texts(Level::Verbose), (Strings{"SetTestPattern(3)", "SaveTestPatternSavedRegs() valid=false"}));
}

// A pattern replacing another saves nothing; only the plain-colour patterns
// write the colour registers.
TEST_F(TestPatternTest, FurtherPatternsWriteTheirSettingsWithoutSavingAgain)
{
    module_->SetTestPattern(3);
    accesses();
    log_.clear();
    runSteps({
        {"pattern 5", [](CameraModuleAP1302 &m) { m.SetTestPattern(5); },
         concat({neutralSettings("0x200"), selectPattern("0x300", "0xa00", "0xa00"), PatternSensorMode})},
        {"pattern 2: white", [](CameraModuleAP1302 &m) { m.SetTestPattern(2); },
         concat({neutralSettings("0x200"),
                 {"R 0x600c=0xa00", "W 0x600c=0x100"},
                 colours("0xffff"),
                 {"R 0x600c=0x100", "W 0x600c=0x100"},
                 PatternSensorMode})},
        {"pattern 1: black", [](CameraModuleAP1302 &m) { m.SetTestPattern(1); },
         concat({neutralSettings("0x200"),
                 {"R 0x600c=0x100", "W 0x600c=0x100"},
                 colours("0x0"),
                 {"R 0x600c=0x100", "W 0x600c=0x100"},
                 PatternSensorMode})},
        {"pattern 10", [](CameraModuleAP1302 &m) { m.SetTestPattern(10); },
         concat({neutralSettings("0x200"), selectPattern("0x100", "0x800", "0x800"), PatternSensorMode})},
    });
    EXPECT_EQ(log_.count("SaveTestPatternSavedRegs() valid=true"), 4u);
}

TEST_F(TestPatternTest, AnUnknownPatternIsLoggedAndChangesNothing)
{
    presetSavedRegisters();
    for (bool patternOn : {false, true}) {
        SCOPED_TRACE(patternOn);
        if (patternOn)
            module_->SetTestPattern(4);
        accesses();
        log_.clear();
        module_->SetTestPattern(11);
        module_->SetTestPattern(-1);
        EXPECT_EQ(accesses(), Strings{});
        EXPECT_EQ(log_.texts(Level::Error), (Strings{"SetTestPattern: invalid test pattern selected: 11",
                                                     "SetTestPattern: invalid test pattern selected: 4294967295"}));
    }
    module_->SetTestPattern(0);
    EXPECT_EQ(model_.registerValue(0x2014), 0x0013u);
}

TEST_F(TestPatternTest, SwitchingOffWithoutAPatternWritesNothing)
{
    module_->SetTestPattern(0);
    EXPECT_EQ(accesses(), Strings{});
    EXPECT_EQ(log_.texts(Level::Verbose), (Strings{"SetTestPattern(0)", "RestoreTestPatternSavedRegs() valid=false"}));
}

// While a pattern is on, the settings it holds are only kept; switching it
// off writes the saved registers back, then the kept settings.
TEST_F(TestPatternTest, SettingsThePatternHoldsAreKeptAndWrittenWhenItEnds)
{
    presetSavedRegisters();
    module_->SetTestPattern(3);
    accesses();
    runSteps({
        {"ExposureAuto", [](CameraModuleAP1302 &m) { m.SetExposureAuto(false); }, {}},
        {"GainAuto", [](CameraModuleAP1302 &m) { m.SetGainAuto(true); }, {}},
        {"gain", [](CameraModuleAP1302 &m) { m.SetGainFactor(2.0); }, {}},
        {"white balance", [](CameraModuleAP1302 &m) { m.SetBalanceWhiteAuto(false); }, {}},
        {"ratio", [](CameraModuleAP1302 &m) { m.SetBalanceRatioRed(2.0); }, {}},
        {"ratio read-back", [](CameraModuleAP1302 &m) { EXPECT_EQ(m.GetCurrentBalanceRatioRed(), 2.0); }, {}},
        {"preset", [](CameraModuleAP1302 &m) { m.SetLightSourcePreset(LightSourcePreset::None); }, {}},
        {"gamma", [](CameraModuleAP1302 &m) { m.SetGamma(2.2); }, {}},
        {"colour space", [](CameraModuleAP1302 &m) { m.SetColorSpace(ColorSpace::Off); }, {}},
        {"tone mapping", [](CameraModuleAP1302 &m) { m.SetAdaptiveToneMappingAuto(false); }, {}},
        {"exposure time still written", [](CameraModuleAP1302 &m) { m.SetExposureTime_us(100); }, {"W 0x500c=0x64"}},
        {"brightness still written", [](CameraModuleAP1302 &m) { m.SetBrightness(0.0); }, {"W 0x7000=0x0"}},
    });
    log_.clear();
    module_->SetTestPattern(0);
    EXPECT_EQ(accesses(),
              (Strings{"R 0x600c=0x300", "W 0x600c=0x302", "W 0x2014=0x13", "W 0x5100=0x120", "W 0x515c=0x42",
                       "W 0x5102=0x1111", "W 0x5104=0xf000", "W 0x700a=0x746", "R 0x5002=0x200", "W 0x5002=0x209",
                       "W 0x5006=0x200", "R 0x5100=0x120", "W 0x5100=0x120", "W 0x510c=0x200", "W 0x510e=0x100",
                       "W 0x5110=0x100", "W 0x52ca=0x0"}));
    EXPECT_EQ(log_.texts(Level::Verbose),
              (Strings{"SetTestPattern(0)", "RestoreTestPatternSavedRegs() valid=true", "SetGammaReg: 0.454545",
                       " SetAeCtrlMode ExposureAuto=0 GainAuto=1 => mode=0x9", "SetAdaptiveToneMappingAuto mode=0"}));
}

// A value refused while the pattern is on is not kept, so the restore
// writes the value kept before and succeeds.
TEST_F(TestPatternTest, AValueRefusedDuringAPatternBreaksNoRestore)
{
    applyFeatureSettings();
    presetSavedRegisters();
    module_->SetTestPattern(7);
    EXPECT_THROW(module_->SetGainFactor(256.0), std::range_error);
    EXPECT_THROW(module_->SetGamma(0.1), std::range_error);
    EXPECT_THROW(module_->SetBalanceRatioRed(128.0), std::range_error);
    EXPECT_THROW(module_->SetAcquisitionFrameRate(256.0), std::range_error);
    accesses();
    module_->SetTestPattern(0);
    EXPECT_EQ(firstRegisterNotRestored(), "all restored");
}

// Whichever access of the restore fails, the later steps still run, the
// failure reaches the caller and the pattern counts as on, so switching it
// off again completes the restore.
TEST_F(TestPatternTest, EveryOverriddenRegisterIsBackAfterARestoreThatFailedMidwayAndWasRetried)
{
    applyFeatureSettings();
    presetSavedRegisters();
    module_->SetTestPattern(3);
    accesses();
    module_->SetTestPattern(0);
    const std::size_t restoreAccesses = model_.journal().size();
    EXPECT_EQ(firstRegisterNotRestored(), "all restored");
    ASSERT_GT(restoreAccesses, 10u);

    for (std::size_t failing = 1; failing <= restoreAccesses; ++failing) {
        SCOPED_TRACE("failing access " + std::to_string(failing));
        presetSavedRegisters();
        module_->SetTestPattern(3);
        accesses();
        model_.failAccess(failing);
        EXPECT_THROW(module_->SetTestPattern(0), std::runtime_error);
        const auto journal = model_.journal();
        ASSERT_GE(journal.size(), failing);
        EXPECT_TRUE(journal[failing - 1].refused);
        EXPECT_EQ(journal.back().address, 0x52CA) << "the last step did not run";

        log_.clear();
        module_->SetTestPattern(0);
        EXPECT_EQ(log_.count("RestoreTestPatternSavedRegs() valid=true"), 1u);
        EXPECT_EQ(firstRegisterNotRestored(), "all restored");
        module_->SetTestPattern(0);
        EXPECT_EQ(log_.count("RestoreTestPatternSavedRegs() valid=false"), 1u);
    }
}

class FocusModuleTestPatternTest : public TestPatternTest {
protected:
    FocusModuleTestPatternTest() { withFocusFeature_ = true; }
};

// The observers hear of the end of the pattern once, after a restore that
// succeeded as a whole.
TEST_F(FocusModuleTestPatternTest, TheObserversAreToldOnceTheRestoreSucceeded)
{
    module_->SetTestPattern(3);
    module_->SetTestPattern(4);
    EXPECT_EQ(log_.count("FocusFeature::PrepareBeforeTestPattern()"), 1u);
    model_.failAccess(3);
    EXPECT_THROW(module_->SetTestPattern(0), std::runtime_error);
    EXPECT_EQ(log_.count("FocusFeature::RestoreAfterTestPattern()"), 0u);
    module_->SetTestPattern(0);
    EXPECT_EQ(log_.count("FocusFeature::RestoreAfterTestPattern()"), 1u);
}

TEST_F(TestPatternTest, DestroyingTheModuleSwitchesAnActivePatternOff)
{
    applyFeatureSettings();
    presetSavedRegisters();
    module_->SetTestPattern(3);
    module_.reset();
    EXPECT_EQ(firstRegisterNotRestored(), "all restored");
    EXPECT_EQ(log_.texts(Level::Error), Strings{});
}

// The failure is logged, never thrown, and the later steps still run.
TEST_F(TestPatternTest, ARestoreFailingInTheDestructorIsLogged)
{
    applyFeatureSettings();
    presetSavedRegisters();
    module_->SetTestPattern(3);
    model_.failAccess(3);
    EXPECT_NO_THROW(module_.reset());
    const Strings errors = log_.texts(Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("~CameraModuleAP1302: switching the test pattern off failed: ", 0), 0u) << errors[0];
    EXPECT_EQ(firstRegisterNotRestored(0x2014), "all restored");
}

TEST_F(TestPatternTest, DestroyingTheModuleWithoutAPatternWritesNothing)
{
    module_.reset();
    EXPECT_EQ(accesses(), Strings{});
    EXPECT_EQ(log_.texts(Level::Verbose), Strings{"RestoreTestPatternSavedRegs() valid=false"});
}

} // namespace
} // namespace camera_module_test
