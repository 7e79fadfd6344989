#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_device/register_set/enumeration_entries.h"
#include "camera_device/register_set/register_units.h"
#include "tests/camera_device/register_set_fixture.h"

namespace {

using camera_device_testing::RegisterSetTest;
using Calls = std::vector<std::string>;

constexpr uint32_t kOff = 0;
constexpr uint32_t kContinuous = 2;
constexpr uint32_t kTungsten2800K = camera_enumerations::kLightSourcePreset.EntryOf("Tungsten2800K");

class RefreshTest : public RegisterSetTest {
protected:
    void SetUp() override { Open(); }

    // Turns every automatic function but `kept` off.
    void OnlyAutomatic(Feature kept)
    {
        for (Feature automatic : {Feature::ExposureAuto, Feature::GainAuto, Feature::BalanceWhiteAuto}) {
            if (automatic != kept) {
                ASSERT_EQ(Write(automatic, kOff), 0);
            }
        }
        ASSERT_EQ(Write(kept, kContinuous), 0);
    }

    void StartAcquisition()
    {
        ASSERT_EQ(Write(Feature::AcquisitionStart, 1), 0);
        Take();
    }

    std::vector<uint32_t> BalanceRatios()
    {
        return {Read(Feature::BalanceRatioRed), Read(Feature::BalanceRatioGreen), Read(Feature::BalanceRatioBlue)};
    }
    void SetPresentRatios(double red, double green, double blue)
    {
        camera_.Module().currentBalanceRatioRed = red;
        camera_.Module().currentBalanceRatioGreen = green;
        camera_.Module().currentBalanceRatioBlue = blue;
    }
};

TEST_F(RefreshTest, ReadsEveryAutomaticValueInOrderAndSendsNothing)
{
    for (Feature automatic : {Feature::ExposureAuto, Feature::GainAuto, Feature::BalanceWhiteAuto})
        ASSERT_EQ(Write(automatic, kContinuous), 0);
    StartAcquisition();

    set_->trig_update();

    EXPECT_EQ(Take(), (Calls{"module.GetCurrentExposureTime_us()", "module.GetCurrentGainFactor()",
                             "module.GetCurrentBalanceRatioRed()", "module.GetCurrentBalanceRatioGreen()",
                             "module.GetCurrentBalanceRatioBlue()"}));
}

TEST_F(RefreshTest, ExposureTimeTakesTheCamerasValueWithinItsLimits)
{
    OnlyAutomatic(Feature::ExposureAuto);
    StartAcquisition();
    struct Case {
        uint32_t present;
        uint32_t stored;
    };
    for (const Case &c : {Case{4321, 4321}, Case{67, 68}, Case{68, 68}, Case{2300001, 2300000}}) {
        camera_.Module().currentExposureTime = c.present;
        set_->trig_update();
        EXPECT_EQ(Read(Feature::ExposureTime), c.stored) << "present " << c.present;
    }
    EXPECT_EQ(Take(), Calls(4, "module.GetCurrentExposureTime_us()"));
}

TEST_F(RefreshTest, GainTakesTheCamerasFactorIn256thsWithinItsLimits)
{
    OnlyAutomatic(Feature::GainAuto);
    StartAcquisition();
    struct Case {
        double present;
        uint32_t stored;
    };
    for (const Case &c : {Case{2.5, 640}, Case{1.999, 511}, Case{0.99, 256}, Case{-3.0, 256}, Case{45.5, 11520}}) {
        camera_.Module().currentGainFactor = c.present;
        set_->trig_update();
        EXPECT_EQ(Read(Feature::Gain), c.stored) << "present " << c.present;
    }
    EXPECT_EQ(Take(), Calls(5, "module.GetCurrentGainFactor()"));
}

// The conversion of a present value into a 32-bit register's units: values
// it cannot hold come out as the register's limits on every processor (an
// unchecked conversion gives the lowest 64-bit integer for them on x86-64
// and saturates on AArch64).
TEST(InRegisterUnits, ValuesBeyondTheRegisterComeOutAsItsLimits)
{
    constexpr int64_t kLargest = 4294967295;
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        int64_t units;
    } cases[] = {
        {2.5, 640},
        {1.999, 511},
        {kLargest / kGainUnit, kLargest},
        {infinity, kLargest},
        {1e30, kLargest},
        {4294967296.0 * 3 / kGainUnit, kLargest},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-1.5, 0},
        {-1e30, 0},
        {-infinity, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InRegisterUnits(c.value, kGainUnit), c.units) << c.value;
}

TEST_F(RefreshTest, BalanceRatiosTakeTheCamerasRatiosWhileTheWhiteBalanceIsAutomatic)
{
    OnlyAutomatic(Feature::BalanceWhiteAuto);
    StartAcquisition();
    SetPresentRatios(1.5, 0.5, 9.0);

    set_->trig_update();

    EXPECT_EQ(BalanceRatios(), (std::vector<uint32_t>{6144, 4096, 32767}));
}

TEST_F(RefreshTest, BalanceRatiosAlsoFollowALightSourcePreset)
{
    OnlyAutomatic(Feature::ExposureAuto);
    ASSERT_EQ(Write(Feature::ExposureAuto, kOff), 0);
    ASSERT_EQ(Write(Feature::LightSourcePreset, kTungsten2800K), 0);
    StartAcquisition();
    SetPresentRatios(1.25, 1.0, 2.0);

    set_->trig_update();

    EXPECT_EQ(BalanceRatios(), (std::vector<uint32_t>{5120, 4096, 8192}));
}

TEST_F(RefreshTest, NothingIsReadWhileTheAutomaticFunctionsAreOff)
{
    ASSERT_EQ(Write(Feature::ExposureAuto, kOff), 0);
    ASSERT_EQ(Write(Feature::GainAuto, kOff), 0);
    ASSERT_EQ(Write(Feature::BalanceWhiteAuto, kOff), 0);
    StartAcquisition();
    const uint32_t exposure = Read(Feature::ExposureTime);
    camera_.Module().currentExposureTime = exposure + 1000;

    set_->trig_update();

    EXPECT_EQ(Take(), Calls{});
    EXPECT_EQ(Read(Feature::ExposureTime), exposure);
}

TEST_F(RefreshTest, NothingChangesWhileAcquisitionIsStopped)
{
    ASSERT_EQ(Write(Feature::ExposureAuto, kContinuous), 0);
    ASSERT_EQ(Write(Feature::GainAuto, kContinuous), 0);
    ASSERT_EQ(Write(Feature::BalanceWhiteAuto, kContinuous), 0);
    StartAcquisition();
    camera_.Module().currentExposureTime = 5000;
    set_->trig_update();
    ASSERT_EQ(Write(Feature::AcquisitionStop, 1), 0);
    Take();
    camera_.Module().currentExposureTime = 7000;

    set_->trig_update();

    EXPECT_EQ(Take(), Calls{});
    EXPECT_EQ(Read(Feature::ExposureTime), 5000u);
}

} // namespace
