#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_device/register_set/enumeration_entries.h"
#include "camera_device/registers/register_status.h"
#include "tests/camera_device/register_set_fixture.h"

namespace {

using camera_device_testing::RegisterSetTest;
using Calls = std::vector<std::string>;

namespace E = camera_enumerations;

constexpr uint32_t kLevelActivations = E::kTriggerActivation.MaskOf({"LevelHigh", "LevelLow"});
constexpr uint32_t kLevelHigh = E::kTriggerActivation.EntryOf("LevelHigh");
constexpr uint32_t kLevelLow = E::kTriggerActivation.EntryOf("LevelLow");
constexpr uint32_t kSoftware = E::kTriggerSource.EntryOf("Software");
constexpr uint32_t kLine1 = E::kTriggerSource.EntryOf("Line1");
constexpr uint32_t kPeriodicSignal1 = E::kTriggerSource.EntryOf("PeriodicSignal1");
constexpr uint32_t kFrameStart = E::kTriggerSelector.EntryOf("FrameStart");
constexpr uint32_t kOn = E::kTriggerMode.EntryOf("On");

const std::string kStartupTrigger = "module.ConfigureTrigger(FrameStart, false, DigitalIoLine 0, LevelHigh, 0)";

uint32_t AsRegister(int32_t value)
{
    return static_cast<uint32_t>(value);
}

// The calls of the trigger and periodic-signal operations among `calls`.
Calls TriggerCalls(const Calls &calls)
{
    Calls found;
    for (const std::string &call : calls)
        if (call.find("Trigger") != std::string::npos || call.find("PeriodicSignal") != std::string::npos)
            found.push_back(call);
    return found;
}

class TriggerTest : public RegisterSetTest {
protected:
    TriggerTest() { Open(); }

    // Stores the writes unchecked, as a register-streaming phase does, and
    // returns the trigger calls of the configuration pass that ends it.
    template <typename Writes>
    Calls Streamed(Writes writes)
    {
        EXPECT_EQ(Write(Feature::StreamingStart, 1), 0);
        writes();
        Take();
        EXPECT_EQ(Write(Feature::StreamingEnd, 1), 0);
        return TriggerCalls(Take());
    }
};

TEST_F(TriggerTest, StartUpSendsThePeriodicSignalThenTheTriggerRecordWithTriggeringOff)
{
    const Calls records{"module.ConfigurePeriodicSignal(0, 0, DigitalIoLine 0, RisingEdge)", kStartupTrigger};
    EXPECT_EQ(TriggerCalls(startupCalls_), records);
    ASSERT_GE(startupCalls_.size(), 2u);
    EXPECT_EQ(Calls(startupCalls_.end() - 2, startupCalls_.end()), records);
}

TEST_F(TriggerTest, StartUpValuesAndValidEntries)
{
    EXPECT_EQ(ValidEntries(Feature::ExposureMode), 0x1u);
    for (uint32_t selector = 0; selector < kTriggerSelectors; ++selector) {
        SCOPED_TRACE(selector);
        EXPECT_EQ(ValidEntries(TriggerModeOf(selector)), selector == kFrameStart ? 0x3u : 0x1u);
        const bool line1Only = selector == 2 || selector == 5 || selector == 8;
        EXPECT_EQ(ValidEntries(TriggerSourceOf(selector)), line1Only ? 0x2u : 0x7u);
        EXPECT_EQ(ValidEntries(TriggerActivationOf(selector)), kLevelActivations);
        EXPECT_EQ(Read(TriggerModeOf(selector)), 0u);
        EXPECT_EQ(Read(TriggerSourceOf(selector)), kLine1);
        EXPECT_EQ(Read(TriggerActivationOf(selector)), kLevelHigh);
    }
    EXPECT_EQ(ValidEntries(Feature::PeriodicSignalSource), 0x1u);
    EXPECT_EQ(ValidEntries(Feature::PeriodicSignalActivation), 0x3u);
    EXPECT_EQ(Read(Feature::PeriodicSignalPeriod), 10000000u);
}

TEST_F(TriggerTest, TriggerModeOnIsRefusedForEverySelectorButFrameStart)
{
    for (uint32_t selector = 0; selector < kTriggerSelectors; ++selector) {
        SCOPED_TRACE(selector);
        const bool frameStart = selector == kFrameStart;
        EXPECT_EQ(Write(TriggerModeOf(selector), kOn), frameStart ? 0 : GenCPStatus::InvalidParameter);
        EXPECT_EQ(Read(TriggerModeOf(selector)), frameStart ? kOn : 0u);
        const Calls expected =
            frameStart ? Calls{"module.ConfigureTrigger(FrameStart, true, DigitalIoLine 0, LevelHigh, 0)"} : Calls{};
        EXPECT_EQ(Take(), expected);
    }
}

// Only the registers that shape the FrameStart record send it; the other
// selectors keep their values to themselves.
TEST_F(TriggerTest, OnlyWritesThatShapeTheFrameStartRecordSendIt)
{
    struct Case {
        Feature feature;
        uint32_t value;
        bool sendsRecord;
    };
    const Case cases[] = {
        {Feature::ExposureMode, 0, true},
        {TriggerModeOf(kFrameStart), 0, true},
        {TriggerModeOf(5), 0, true},
        {TriggerSourceOf(kFrameStart), kLine1, true},
        {TriggerActivationOf(kFrameStart), kLevelHigh, true},
        {TriggerModeOf(8), 0, false},
        {TriggerModeOf(0), 0, false},
        {TriggerSourceOf(0), kLine1, false},
        {TriggerActivationOf(4), kLevelLow, false},
    };
    for (const Case &write : cases) {
        SCOPED_TRACE(SpecOf(write.feature).className);
        ASSERT_EQ(Write(write.feature, write.value), 0);
        EXPECT_EQ(Take(), write.sendsRecord ? Calls{kStartupTrigger} : Calls{});
    }
}

TEST_F(TriggerTest, FrameStartIsConfiguredBySourceActivationAndModeEachSendingTheWholeRecord)
{
    ASSERT_EQ(Write(TriggerSourceOf(kFrameStart), kPeriodicSignal1), 0);
    ASSERT_EQ(Write(TriggerSourceOf(kFrameStart), kLine1), 0);
    ASSERT_EQ(Write(TriggerActivationOf(kFrameStart), kLevelLow), 0);
    ASSERT_EQ(Write(TriggerModeOf(kFrameStart), kOn), 0);
    EXPECT_EQ(Take(), (Calls{"module.ConfigureTrigger(FrameStart, false, PeriodicSignal 0, LevelHigh, 0)",
                             "module.ConfigureTrigger(FrameStart, false, DigitalIoLine 0, LevelHigh, 0)",
                             "module.ConfigureTrigger(FrameStart, false, DigitalIoLine 0, LevelLow, 0)",
                             "module.ConfigureTrigger(FrameStart, true, DigitalIoLine 0, LevelLow, 0)"}));
    EXPECT_EQ(Read(TriggerSourceOf(kFrameStart)), kLine1);
    EXPECT_EQ(Read(TriggerActivationOf(kFrameStart)), kLevelLow);
}

TEST_F(TriggerTest, SoftwareSourceLeavesFrameStartWithoutAnActivation)
{
    ASSERT_EQ(Write(TriggerSourceOf(kFrameStart), kSoftware), 0);
    EXPECT_EQ(ValidEntries(TriggerActivationOf(kFrameStart)), 0u);
    EXPECT_EQ(Read(TriggerActivationOf(kFrameStart)), kLevelHigh);
    for (uint32_t activation = 0; activation <= kLevelLow; ++activation)
        EXPECT_EQ(Write(TriggerActivationOf(kFrameStart), activation), GenCPStatus::InvalidParameter) << activation;
    ASSERT_EQ(Write(TriggerModeOf(kFrameStart), kOn), 0);
    EXPECT_EQ(Take(), (Calls{"module.ConfigureTrigger(FrameStart, false, Software 0, LevelHigh, 0)",
                             "module.ConfigureTrigger(FrameStart, true, Software 0, LevelHigh, 0)"}));

    ASSERT_EQ(Write(TriggerSourceOf(kFrameStart), kLine1), 0);
    EXPECT_EQ(ValidEntries(TriggerActivationOf(kFrameStart)), kLevelActivations);
}

TEST_F(TriggerTest, SourcesOfOtherSelectorsSetOnlyTheirOwnActivationEntries)
{
    ASSERT_EQ(Write(TriggerSourceOf(0), kPeriodicSignal1), 0);
    EXPECT_EQ(ValidEntries(TriggerActivationOf(0)), 0u);
    EXPECT_EQ(ValidEntries(TriggerActivationOf(kFrameStart)), kLevelActivations);
    EXPECT_EQ(Write(TriggerSourceOf(2), kSoftware), GenCPStatus::InvalidParameter);
    EXPECT_EQ(Read(TriggerSourceOf(0)), kPeriodicSignal1);
    EXPECT_TRUE(Take().empty());
}

TEST_F(TriggerTest, OnlyTheFrameStartSoftwareTriggerFiresWhetherTriggeringIsOnOrOff)
{
    for (uint32_t mode : {0u, kOn}) {
        ASSERT_EQ(Write(TriggerModeOf(kFrameStart), mode), 0);
        Take();
        for (uint32_t selector = 0; selector < kTriggerSelectors; ++selector) {
            const Feature trigger = TriggerSoftwareOf(selector);
            if (trigger == Feature::Count)
                continue;
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", selector " << selector);
            ASSERT_EQ(Write(trigger, 1), 0);
            const Calls expected =
                selector == kFrameStart ? Calls{"module.ExecuteSoftwareTrigger(FrameStart)"} : Calls{};
            EXPECT_EQ(Take(), expected);
        }
    }
}

TEST_F(TriggerTest, PeriodicSignalDelayIsCheckedAndSentInMicroseconds)
{
    ASSERT_EQ(Write(Feature::PeriodicSignalDelay, 1000), 0);
    ASSERT_EQ(Write(Feature::PeriodicSignalActivation, 1), 0); // FallingEdge
    EXPECT_EQ(Take(), (Calls{"module.ConfigurePeriodicSignal(0, 1, DigitalIoLine 0, RisingEdge)",
                             "module.ConfigurePeriodicSignal(0, 1, DigitalIoLine 0, FallingEdge)"}));
    EXPECT_EQ(ReadSigned(Feature::PeriodicSignalDelay), 1000);

    EXPECT_EQ(Write(Feature::PeriodicSignalDelay, 1500), GenCPStatus::InvalidParameter);
    EXPECT_EQ(Write(Feature::PeriodicSignalDelay, AsRegister(-1000000001)), GenCPStatus::InvalidParameter);
    EXPECT_EQ(Write(Feature::PeriodicSignalActivation, 2), GenCPStatus::InvalidParameter); // AnyEdge
    EXPECT_EQ(Write(Feature::PeriodicSignalSource, 1), GenCPStatus::InvalidParameter);     // PtpClock
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(ReadSigned(Feature::PeriodicSignalDelay), 1000);
}

// Values stored unchecked during register streaming are rounded down from
// the minimum and clamped by the configuration pass.
TEST_F(TriggerTest, StreamedPeriodicSignalDelayIsLimitedAtTheEnd)
{
    struct Case {
        int32_t written;
        int32_t limited;
        const char *microseconds;
    };
    const Case cases[] = {
        {1500, 1000, "1"},
        {-1500, -2000, "-2"},
        {-1000000001, -1000000000, "-1000000"},
        {1000000001, 1000000000, "1000000"},
    };
    for (const Case &delay : cases) {
        SCOPED_TRACE(delay.written);
        const Calls calls =
            Streamed([&] { EXPECT_EQ(Write(Feature::PeriodicSignalDelay, AsRegister(delay.written)), 0); });
        EXPECT_EQ(calls, (Calls{std::string("module.ConfigurePeriodicSignal(0, ") + delay.microseconds +
                                    ", DigitalIoLine 0, RisingEdge)",
                                kStartupTrigger}));
        EXPECT_EQ(ReadSigned(Feature::PeriodicSignalDelay), delay.limited);
    }
}

// The end of register streaming brings each streamed trigger value into
// the entries that the other values leave it.
TEST_F(TriggerTest, StreamedTriggerValuesAreBroughtIntoTheirEntries)
{
    const Calls calls = Streamed([&] {
        EXPECT_EQ(Write(TriggerModeOf(0), kOn), 0);
        EXPECT_EQ(Write(TriggerActivationOf(0), 7), 0);
        EXPECT_EQ(Write(TriggerSourceOf(kFrameStart), kSoftware), 0);
        EXPECT_EQ(Write(TriggerActivationOf(kFrameStart), 1), 0);
        EXPECT_EQ(Write(Feature::ExposureMode, 2), 0);
    });
    // Without an activation for Software, FrameStart keeps the streamed one.
    EXPECT_EQ(calls, (Calls{"module.ConfigurePeriodicSignal(0, 0, DigitalIoLine 0, RisingEdge)",
                            "module.ConfigureTrigger(FrameStart, false, Software 0, FallingEdge, 0)"}));
    EXPECT_EQ(Read(TriggerModeOf(0)), 0u);
    EXPECT_EQ(Read(TriggerActivationOf(0)), kLevelHigh);
    EXPECT_EQ(Read(Feature::ExposureMode), 0u);
    EXPECT_EQ(ValidEntries(TriggerModeOf(8)), 0x1u);
}

TEST_F(TriggerTest, HiddenPeriodIsStoredWithoutReachingTheCamera)
{
    ASSERT_EQ(Write(Feature::PeriodicSignalPeriod, 2000000), 0);
    EXPECT_EQ(Read(Feature::PeriodicSignalPeriod), 2000000u);
    EXPECT_EQ(Write(Feature::PeriodicSignalPeriod, 999), GenCPStatus::InvalidParameter);
    EXPECT_TRUE(Take().empty());
}

TEST_F(TriggerTest, AcquisitionLocksModeAndSourceButNotActivationOrPeriodicSignal)
{
    ASSERT_EQ(Write(Feature::AcquisitionStart, 1), 0);
    Take();
    for (uint32_t selector = 0; selector < kTriggerSelectors; ++selector) {
        SCOPED_TRACE(selector);
        EXPECT_EQ(Write(TriggerModeOf(selector), 0), GenCPStatus::WriteProtect);
        EXPECT_EQ(Write(TriggerSourceOf(selector), kLine1), GenCPStatus::WriteProtect);
        EXPECT_EQ(Read(TriggerModeLockedOf(selector)), 1u);
        EXPECT_EQ(Read(TriggerSourceLockedOf(selector)), 1u);
    }
    EXPECT_TRUE(Take().empty());

    ASSERT_EQ(Write(TriggerActivationOf(kFrameStart), kLevelLow), 0);
    ASSERT_EQ(Write(Feature::PeriodicSignalDelay, AsRegister(-3000)), 0);
    EXPECT_EQ(Take(), (Calls{"module.ConfigureTrigger(FrameStart, false, DigitalIoLine 0, LevelLow, 0)",
                             "module.ConfigurePeriodicSignal(0, -3, DigitalIoLine 0, RisingEdge)"}));

    ASSERT_EQ(Write(Feature::AcquisitionStop, 1), 0);
    EXPECT_EQ(Read(TriggerModeLockedOf(kFrameStart)), 0u);
    EXPECT_EQ(Read(TriggerSourceLockedOf(kFrameStart)), 0u);
    EXPECT_EQ(Write(TriggerModeOf(kFrameStart), kOn), 0);
}

// A record the camera refuses changes neither the values a read returns
// nor those the next configuration pass sends.
TEST_F(TriggerTest, RecordsTheCameraRefusesAreNotStored)
{
    FailOn("module.ConfigureTrigger", std::runtime_error("refused"));
    EXPECT_THROW(Write(TriggerSourceOf(kFrameStart), kSoftware), std::runtime_error);
    EXPECT_EQ(Read(TriggerSourceOf(kFrameStart)), kLine1);
    EXPECT_EQ(ValidEntries(TriggerActivationOf(kFrameStart)), kLevelActivations);

    FailOn("module.ConfigurePeriodicSignal", std::runtime_error("refused"));
    EXPECT_THROW(Write(Feature::PeriodicSignalDelay, 5000), std::runtime_error);
    EXPECT_EQ(ReadSigned(Feature::PeriodicSignalDelay), 0);

    camera_.Recorder().Heal("module.ConfigureTrigger");
    camera_.Recorder().Heal("module.ConfigurePeriodicSignal");
    EXPECT_EQ(Streamed([] {}),
              (Calls{"module.ConfigurePeriodicSignal(0, 0, DigitalIoLine 0, RisingEdge)", kStartupTrigger}));
}

} // namespace
