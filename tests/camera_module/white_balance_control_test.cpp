#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera_module/white_balance_control.h"
#include "tests/camera_module/upload_fixture.h"

namespace camera_module_test {
namespace {

using Strings = std::vector<std::string>;
using Level = CameraModuleLogCapture::Level;

class WhiteBalanceControlTest : public ::testing::Test {
protected:
    Strings accesses() { return story(model_.journal()); }

    CameraModuleLogCapture log_;
    testing_support::SimulatedIsp bench_;
    sim::IspModel &model_ = bench_.model();
    WhiteBalanceControl whiteBalance_{bench_.isp()};
};

TEST_F(WhiteBalanceControlTest, TheModeReplacesOnlyTheModeFieldOfTheAwbControl)
{
    model_.setRegister(0x5100, 0x0128);
    whiteBalance_.SetMode(5);
    EXPECT_EQ(accesses(), (Strings{"R 0x5100=0x128", "W 0x5100=0x125"}));
}

TEST_F(WhiteBalanceControlTest, OverrideGainsAreSignedEightDotEightFixedPoint)
{
    struct Case {
        std::function<void(WhiteBalanceControl &, double)> set;
        double gain;
        std::string write;
    };
    const std::vector<Case> cases = {
        {&WhiteBalanceControl::SetOverrideGainRed, 1.0, "W 0x510c=0x100"},
        {&WhiteBalanceControl::SetOverrideGainRed, -0.5, "W 0x510c=0xff80"},
        {&WhiteBalanceControl::SetOverrideGainGreen, -128.0, "W 0x510e=0x8000"},
        {&WhiteBalanceControl::SetOverrideGainGreen, 1.0 / 512, "W 0x510e=0x1"},
        {&WhiteBalanceControl::SetOverrideGainBlue, 127.998, "W 0x5110=0x7fff"},
        {&WhiteBalanceControl::SetOverrideGainBlue, 2.25, "W 0x5110=0x240"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.write);
        model_.clearJournal();
        c.set(whiteBalance_, c.gain);
        EXPECT_EQ(accesses(), Strings{c.write});
    }
}

TEST_F(WhiteBalanceControlTest, ValuesOutsideTheRegistersAreRefusedWithoutBusTraffic)
{
    struct Case {
        std::function<void(WhiteBalanceControl &)> set;
        std::string text;
    };
    const std::vector<Case> cases = {
        {[](WhiteBalanceControl &wb) { wb.SetMode(16); }, "Awb_ctrl_MODE: Value 16 outside range 0...15."},
        {[](WhiteBalanceControl &wb) { wb.SetMode(0xFFFFFFFF); }, "Awb_ctrl_MODE: Value -1 outside range 0...15."},
        {[](WhiteBalanceControl &wb) { wb.SetOverrideGainRed(128.0); },
         "AWB_OVERRIDE_GAIN_0: Value 128 outside range -128...127.996."},
        {[](WhiteBalanceControl &wb) { wb.SetOverrideGainGreen(127.999); },
         "AWB_OVERRIDE_GAIN_1: Value 128 outside range -128...127.996."},
        {[](WhiteBalanceControl &wb) { wb.SetOverrideGainBlue(-128.002); },
         "AWB_OVERRIDE_GAIN_2: Value -128.004 outside range -128...127.996."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::size_t errorsBefore = log_.texts(Level::Error).size();
        try {
            c.set(whiteBalance_);
            ADD_FAILURE() << "not refused";
        } catch (const std::range_error &error) {
            EXPECT_EQ(error.what(), c.text);
        }
        const Strings errors = log_.texts(Level::Error);
        ASSERT_EQ(errors.size(), errorsBefore + 1);
        EXPECT_EQ(errors.back(), c.text);
    }
    EXPECT_TRUE(model_.journal().empty());
}

TEST_F(WhiteBalanceControlTest, ResettingTheGainsWritesZeroToRedGreenAndBlueInOrder)
{
    whiteBalance_.ResetOverrideGains();
    EXPECT_EQ(accesses(), (Strings{"W 0x510c=0x0", "W 0x510e=0x0", "W 0x5110=0x0"}));
}

TEST_F(WhiteBalanceControlTest, AResetStopsAtAFailingWriteAndKeepsTheGainsBeforeIt)
{
    whiteBalance_.SetOverrideGainRed(2.0);
    whiteBalance_.SetOverrideGainGreen(2.0);
    whiteBalance_.SetOverrideGainBlue(2.0);
    model_.clearJournal();
    model_.failAccess(2);
    EXPECT_THROW(whiteBalance_.ResetOverrideGains(), std::runtime_error);
    EXPECT_EQ(accesses(), (Strings{"W 0x510c=0x0", "W 0x510e=0x0 refused"}));
    EXPECT_EQ(model_.registerValue(0x510E), 0x200u);
    EXPECT_EQ(model_.registerValue(0x5110), 0x200u);
}

TEST_F(WhiteBalanceControlTest, TheBalanceRatiosComeFromTheAwbStatusRelativeToGreen)
{
    struct Case {
        std::uint16_t status01D0; // signed 4.12
        std::uint16_t status01D2;
        BalanceRatios ratios;
    };
    const std::vector<Case> cases = {
        {0x0800, 0x1800, {2.0, 1.0, 1.414213562373095}}, // 0.5 and 1.5
        {0x0000, 0x0000, {1.0, 1.0, 1.0}},
        {0xF000, 0x0000, {std::sqrt(0.5), 1.0, std::sqrt(2.0)}}, // -1.0 and 0.0
        {0x2000, 0xE000, {1.0, 1.0, 0.25}},                      // 2.0 and -2.0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status01D0);
        model_.setRegister(0x01D0, c.status01D0);
        model_.setRegister(0x01D2, c.status01D2);
        model_.clearJournal();
        const BalanceRatios ratios = whiteBalance_.GetBalanceRatios();
        EXPECT_DOUBLE_EQ(ratios.red, c.ratios.red);
        EXPECT_EQ(ratios.green, 1.0);
        EXPECT_DOUBLE_EQ(ratios.blue, c.ratios.blue);
        char first[32];
        char second[32];
        std::snprintf(first, sizeof(first), "R 0x01d0=0x%x", c.status01D0);
        std::snprintf(second, sizeof(second), "R 0x01d2=0x%x", c.status01D2);
        EXPECT_EQ(accesses(), (Strings{first, second}));
    }
    EXPECT_TRUE(log_.texts().empty()) << "the control logs nothing";
}

} // namespace
} // namespace camera_module_test
