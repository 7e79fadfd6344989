#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_device/registers/register_status.h"
#include "tests/camera_device/register_set_fixture.h"

namespace {

using camera_device_testing::RegisterSetTest;
using Calls = std::vector<std::string>;

class AcquisitionTest : public RegisterSetTest {
protected:
    AcquisitionTest() { Open(); }

    void Start()
    {
        ASSERT_EQ(Write(Feature::AcquisitionStart, 1), 0);
        Take();
    }
};

TEST_F(AcquisitionTest, StartAndStopReachTheCameraOncePerChange)
{
    ASSERT_EQ(Write(Feature::AcquisitionStart, 0), 0);
    ASSERT_EQ(Write(Feature::AcquisitionStart, 1), 0);
    EXPECT_EQ(Take(), (Calls{"module.AcquisitionStart()"}));
    ASSERT_EQ(Write(Feature::AcquisitionStop, 1), 0);
    ASSERT_EQ(Write(Feature::AcquisitionStop, 1), 0);
    EXPECT_EQ(Take(), (Calls{"module.AcquisitionStop()"}));
}

TEST_F(AcquisitionTest, AcquisitionLocksTheImageFormat)
{
    Start();
    for (Feature feature : {Feature::PixelFormat, Feature::Width, Feature::Height}) {
        EXPECT_EQ(Write(feature, Read(feature)), GenCPStatus::WriteProtect) << SpecOf(feature).className;
    }
    for (Feature indicator : {Feature::PixelFormatLocked, Feature::WidthLocked, Feature::HeightLocked})
        EXPECT_EQ(Read(indicator), 1u);
    EXPECT_EQ(Read(Feature::StreamingStartAvailable), 0u);
    EXPECT_TRUE(Take().empty());

    ASSERT_EQ(Write(Feature::AcquisitionStop, 1), 0);
    EXPECT_EQ(Read(Feature::WidthLocked), 0u);
    EXPECT_EQ(Write(Feature::Width, 2000), 0);
}

TEST_F(AcquisitionTest, TransportLayerLockHoldsTheImageFormatAndRegisterStreaming)
{
    EXPECT_EQ(Write(Feature::TLParamsLocked, 2), GenCPStatus::InvalidParameter);
    ASSERT_EQ(Write(Feature::TLParamsLocked, 1), 0);
    EXPECT_EQ(Read(Feature::TLParamsLocked), 1u);
    EXPECT_EQ(Write(Feature::Width, 2000), GenCPStatus::WriteProtect);
    EXPECT_EQ(Read(Feature::PixelFormatLocked), 1u);
    EXPECT_EQ(Read(Feature::StreamingStartAvailable), 0u);
    EXPECT_NE(Write(Feature::StreamingStart, 1), 0);

    ASSERT_EQ(Write(Feature::TLParamsLocked, 0), 0);
    EXPECT_EQ(Write(Feature::Width, 2000), 0);
    EXPECT_EQ(Read(Feature::StreamingStartAvailable), 1u);
}

// An overheat stops the camera's streaming and refuses every later start.
TEST_F(AcquisitionTest, OverheatStopsTheCameraAndRefusesLaterStarts)
{
    Start();
    ASSERT_EQ(Write(Feature::Overheat, 1), 0);
    EXPECT_EQ(Take(), (Calls{"module.AcquisitionStop()"}));
    EXPECT_EQ(Read(Feature::WidthLocked), 0u);
    EXPECT_EQ(Write(Feature::Width, 2000), 0);
    Take();

    EXPECT_EQ(Read(Feature::AcquisitionStartAvailable), 0u);
    EXPECT_EQ(Write(Feature::AcquisitionStart, 1), GenCPStatus::WriteProtect);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Read(Feature::WidthLocked), 0u);
}

// Exposure time and gain follow one rule; each row names the automatic
// function, the value, what the camera reports and the value that becomes.
struct AutomaticCase {
    const char *name;
    Feature automatic;
    Feature value;
    Feature lockIndicator;
    uint32_t written;
    Calls sent;
    Calls adoptPresent;
    uint32_t adopted;
};

class AutomaticValueTest : public AcquisitionTest, public ::testing::WithParamInterface<AutomaticCase> {
protected:
    AutomaticValueTest()
    {
        camera_.Module().currentExposureTime = 5000;
        camera_.Module().currentGainFactor = 2.5;
    }
};

TEST_P(AutomaticValueTest, AutomaticOnWithoutAcquisitionStillSends)
{
    const AutomaticCase &c = GetParam();
    ASSERT_EQ(Write(c.value, c.written), 0);
    EXPECT_EQ(Take(), c.sent);
    EXPECT_EQ(Read(c.value), c.written);
}

TEST_P(AutomaticValueTest, AutomaticOnDuringAcquisitionLocksUntilTheStop)
{
    const AutomaticCase &c = GetParam();
    Start();
    EXPECT_EQ(Read(c.lockIndicator), 1u);
    EXPECT_EQ(Write(c.value, c.written), GenCPStatus::WriteProtect);
    ASSERT_EQ(Write(Feature::AcquisitionStop, 1), 0);
    Take();
    EXPECT_EQ(Read(c.lockIndicator), 0u);
    ASSERT_EQ(Write(c.value, c.written), 0);
    EXPECT_EQ(Take(), c.sent);
}

TEST_P(AutomaticValueTest, SwitchingOffDuringAcquisitionAdoptsThePresentValue)
{
    const AutomaticCase &c = GetParam();
    Start();
    ASSERT_EQ(Write(c.automatic, 0), 0);
    EXPECT_EQ(Take(), c.adoptPresent);
    EXPECT_EQ(Read(c.value), c.adopted);
    EXPECT_EQ(Read(c.lockIndicator), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    ExposureAndGain, AutomaticValueTest,
    ::testing::Values(AutomaticCase{"Exposure",
                                    Feature::ExposureAuto,
                                    Feature::ExposureTime,
                                    Feature::ExposureTimeLocked,
                                    20000,
                                    {"module.SetExposureTime_us(20000)"},
                                    {"module.SetExposureAuto(false)", "module.GetCurrentExposureTime_us()",
                                     "module.SetExposureTime_us(5000)"},
                                    5000},
                      AutomaticCase{
                          "Gain",
                          Feature::GainAuto,
                          Feature::Gain,
                          Feature::GainLocked,
                          512,
                          {"module.SetGainFactor(2)"},
                          {"module.SetGainAuto(false)", "module.GetCurrentGainFactor()", "module.SetGainFactor(2.5)"},
                          640}),
    [](const ::testing::TestParamInfo<AutomaticCase> &caseInfo) { return std::string(caseInfo.param.name); });

// The camera's gain, whatever it reports, becomes a gain the register holds
// when GainAuto goes off during acquisition, as the refresh takes it.
TEST_F(AcquisitionTest, SwitchingGainOffAdoptsAnyPresentFactorWithinTheGainsLimits)
{
    struct Case {
        double present;
        uint32_t adopted;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    for (const Case &c : {Case{infinity, 11520}, Case{1e30, 11520}, Case{45.5, 11520}, Case{-infinity, 256},
                          Case{std::numeric_limits<double>::quiet_NaN(), 256}, Case{0.5, 256}}) {
        SCOPED_TRACE(c.present);
        ASSERT_EQ(Write(Feature::GainAuto, 2), 0);
        Start();
        camera_.Module().currentGainFactor = c.present;
        ASSERT_EQ(Write(Feature::GainAuto, 0), 0);
        EXPECT_EQ(Read(Feature::Gain), c.adopted);
        const std::string sent = "module.SetGainFactor(" + std::to_string(c.adopted / 256) + ")";
        EXPECT_EQ(Take(), (Calls{"module.SetGainAuto(false)", "module.GetCurrentGainFactor()", sent}));
        ASSERT_EQ(Write(Feature::AcquisitionStop, 1), 0);
    }
}

TEST_F(AcquisitionTest, SwitchingExposureOffOutsideAcquisitionSendsTheWrittenValue)
{
    ASSERT_EQ(Write(Feature::ExposureAuto, 0), 0);
    EXPECT_EQ(Take(), (Calls{"module.SetExposureAuto(false)", "module.SetExposureTime_us(10000)"}));
    EXPECT_EQ(Write(Feature::ExposureTime, 67), GenCPStatus::InvalidParameter);
}

TEST_F(AcquisitionTest, RegisterStreamingStoresUncheckedAndSendsAtTheEnd)
{
    ASSERT_EQ(Write(Feature::StreamingStart, 1), 0);
    EXPECT_EQ(Read(Feature::StreamingStartAvailable), 0u);
    EXPECT_EQ(Read(Feature::StreamingEndAvailable), 1u);
    EXPECT_EQ(Read(Feature::AcquisitionStartAvailable), 0u);
    EXPECT_EQ(Read(Feature::AcquisitionStopAvailable), 0u);
    EXPECT_EQ(Read(Feature::TLParamsLockedLocked), 1u);
    EXPECT_NE(Write(Feature::AcquisitionStart, 1), 0);
    EXPECT_NE(Write(Feature::TLParamsLocked, 1), 0);

    ASSERT_EQ(Write(Feature::ExposureTime, 67), 0);
    ASSERT_EQ(Write(Feature::ExposureAuto, 0), 0);
    ASSERT_EQ(Write(Feature::Width, 2001), 0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Read(Feature::Width), 4208u);

    ASSERT_EQ(Write(Feature::StreamingEnd, 1), 0);
    const Calls pass = Take();
    const auto sent = [&pass](const std::string &call) {
        return std::find(pass.begin(), pass.end(), call) != pass.end();
    };
    EXPECT_TRUE(sent("module.SetExposureAuto(false)"));
    EXPECT_TRUE(sent("module.SetExposureTime_us(68)"));
    EXPECT_TRUE(sent("module.SetWidth(2000)"));
    EXPECT_EQ(Read(Feature::ExposureTime), 68u);
    EXPECT_EQ(Read(Feature::Width), 2000u);
    EXPECT_EQ(Read(Feature::StreamingEndAvailable), 0u);
    EXPECT_EQ(Read(Feature::AcquisitionStartAvailable), 1u);
    EXPECT_EQ(Write(Feature::Width, 2001), GenCPStatus::InvalidParameter);
}

TEST_F(AcquisitionTest, DeviceResetResetsTheCamera)
{
    ASSERT_EQ(Write32(0xFFFFFFF0, 1), 0);
    EXPECT_EQ(Take(), (Calls{"module.DeviceReset()"}));
}

} // namespace
