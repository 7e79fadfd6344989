// The trigger feature over the simulated ISP: what each accepted
// configuration writes, the refusals that leave everything as it was, the
// trigger unit and the sensor's streaming bit at acquisition start and stop,
// and the software trigger's pulse.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera_module/trigger_feature.h"
#include "tests/camera_module/upload_fixture.h"

namespace camera_module_test {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Level = CameraModuleLogCapture::Level;

constexpr std::uint16_t SensorStreamingRegister = 0x301A;
constexpr std::uint16_t SensorStreamingBit = 0x0004;

TriggerConfiguration frameStart(bool enabled, TriggerSource source, TriggerActivation activation, double delay = 0.0)
{
    return {TriggerSelector::FrameStart, enabled, {source, 0}, activation, delay};
}

PeriodicSignalConfiguration periodicSignal(double delay, TriggerActivation activation)
{
    return {0, delay, {TriggerSource::DigitalIoLine, 0}, activation};
}

bool isTriggerUnitAccess(const std::string &line)
{
    for (const char *address : {"0x1186", "0x1188", "0x6110", "0x6114", "0xad08", "0xf038", "0xe000"})
        if (line.compare(2, 6, address) == 0)
            return true;
    return false;
}

// The accesses to the trigger unit and the software-trigger GPIO; the
// sensor's registers are reached through the DMA engine in between.
Strings triggerStory(const std::vector<sim::IspAccess> &journal)
{
    Strings lines;
    for (const std::string &line : story(journal))
        if (isTriggerUnitAccess(line))
            lines.push_back(line);
    return lines;
}

// Whether a DMA transfer wrote a sensor register.
bool writesTheSensor(const std::vector<sim::IspAccess> &journal)
{
    constexpr std::uint16_t DmaControl = 0x60AC;
    constexpr std::uint32_t DmaWriteToSensor = 0x0301;
    for (const auto &access : journal)
        if (access.operation == sim::IspAccess::Operation::Write && access.address == DmaControl &&
            access.value == DmaWriteToSensor)
            return true;
    return false;
}

const Strings GpioLow = {"W 0xf038=0x2a0000", "R 0xe000=0x0", "W 0xe000=0x0"};
const Strings GpioHigh = {"W 0xf038=0x2a0000", "R 0xe000=0x0", "W 0xe000=0x400"};
const Strings GpioBackLow = {"W 0xf038=0x2a0000", "R 0xe000=0x400", "W 0xe000=0x0"};
const Strings DisableFromOff = {"R 0x1186=0x0", "W 0x1186=0x0", "R 0x1186=0x0",  "W 0x1186=0x4",
                                "R 0x6114=0x0", "W 0x6114=0x2", "W 0x6110=0x12c"};

Strings concat(std::initializer_list<Strings> parts)
{
    Strings result;
    for (const auto &part : parts)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}

class TriggerFeatureTest : public SimulatedIspTest {
protected:
    TriggerFeatureTest() { model_.clearJournal(); }

    bool sensorStreaming() const { return (model_.sensorRegister(SensorStreamingRegister) & SensorStreamingBit) != 0; }

    TriggerFeature trigger_{bench_.isp(), clock_};
};

// Delay and activation reach the ISP at once; the line and the software
// trigger run without delay, the periodic signal with its own.
TEST_F(TriggerFeatureTest, AnAcceptedConfigurationWritesItsDelayAndActivation)
{
    const struct {
        const char *what;
        std::function<void(TriggerFeature &)> configure;
        Strings accesses;
    } cases[] = {
        {"line 0, level low, its delay ignored",
         [](TriggerFeature &t) {
             t.ConfigureTrigger(frameStart(true, TriggerSource::DigitalIoLine, TriggerActivation::LevelLow, 50.0));
         },
         {"W 0x1188=0x0", "R 0x1186=0x0", "W 0x1186=0x400"}},
        {"software, level low taken as level high",
         [](TriggerFeature &t) {
             t.ConfigureTrigger(frameStart(true, TriggerSource::Software, TriggerActivation::LevelLow));
         },
         {"W 0x1188=0x0", "R 0x1186=0x0", "W 0x1186=0x0"}},
        {"periodic signal set while the line triggers: the line's settings again",
         [](TriggerFeature &t) { t.ConfigurePeriodicSignal(periodicSignal(12.5, TriggerActivation::LevelLow)); },
         {"W 0x1188=0x0", "R 0x1186=0x0", "W 0x1186=0x0"}},
        {"then the periodic signal triggers, with its delay and activation",
         [](TriggerFeature &t) {
             t.ConfigurePeriodicSignal(periodicSignal(12.5, TriggerActivation::LevelLow));
             t.ConfigureTrigger(frameStart(false, TriggerSource::PeriodicSignal, TriggerActivation::LevelHigh));
         },
         {"W 0x1188=0x0", "R 0x1186=0x0", "W 0x1186=0x0", "W 0x1188=0xfffff380", "R 0x1186=0x0", "W 0x1186=0x400"}},
        {"a delay beyond the register saturates",
         [](TriggerFeature &t) {
             t.ConfigureTrigger(frameStart(true, TriggerSource::PeriodicSignal, TriggerActivation::LevelHigh));
             t.ConfigurePeriodicSignal(periodicSignal(8388608.0, TriggerActivation::FallingEdge));
         },
         {"W 0x1188=0x0", "R 0x1186=0x0", "W 0x1186=0x0", "W 0x1188=0x80000000", "R 0x1186=0x0", "W 0x1186=0x400"}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        testing_support::SimulatedIsp bench(clock_.modelClock());
        TriggerFeature trigger(bench.isp(), clock_);
        testCase.configure(trigger);
        EXPECT_EQ(story(bench.model().journal()), testCase.accesses);
    }
}

TEST_F(TriggerFeatureTest, LogsTheConfigurationAndItsSettings)
{
    trigger_.ConfigureTrigger(frameStart(true, TriggerSource::PeriodicSignal, TriggerActivation::LevelHigh, 2.5));
    trigger_.ConfigurePeriodicSignal(periodicSignal(10.0, TriggerActivation::FallingEdge));
    EXPECT_EQ(
        log_.texts(Level::Verbose),
        (Strings{"ConfigureTrigger(selector=FrameStart, enabled=true, source=(PeriodicSignal, 0), "
                 "activation=LevelHigh, delay=2.5us)",
                 "SetTriggerDelay(0us)", "SetTriggerActivation(RisingEdge)",
                 "ConfigurePeriodicSignal(index=0, source=(DigitalIoLine, 0), activation=FallingEdge, delay=10us)",
                 "SetTriggerDelay(10us)", "SetTriggerActivation(FallingEdge)"}));
    EXPECT_EQ(model_.registerValue(0x1188), 0xFFFFF600u); // -10 us, 8 fraction bits
}

// A configuration the feature cannot apply fails the call: nothing is stored
// and nothing is written, so the trigger stays off and the periodic signal
// keeps its settings.
TEST_F(TriggerFeatureTest, RefusesWhatItCannotApplyBeforeStoringOrWritingAnything)
{
    const struct {
        std::function<void(TriggerFeature &)> configure;
        std::string error;
        bool rangeError;
    } cases[] = {
        {[](TriggerFeature &t) {
             t.ConfigureTrigger(frameStart(true, TriggerSource::DigitalIoLine, TriggerActivation::RisingEdge));
         },
         "ConfigureTrigger: ignore unsupported trigger activation RisingEdge", false},
        {[](TriggerFeature &t) {
             t.ConfigureTrigger(
                 {TriggerSelector::FrameEnd, true, {TriggerSource::Software, 0}, TriggerActivation::FallingEdge, 0.0});
         },
         "ConfigureTrigger: ignore unsupported trigger activation FallingEdge", false},
        {[](TriggerFeature &t) {
             t.ConfigureTrigger(
                 {TriggerSelector::FrameEnd, true, {TriggerSource::Software, 0}, TriggerActivation::LevelHigh, 0.0});
         },
         "ConfigureTrigger: ignore unsupported trigger selector FrameEnd", false},
        {[](TriggerFeature &t) {
             t.ConfigureTrigger({TriggerSelector::FrameStart,
                                 true,
                                 {TriggerSource::DigitalIoLine, 1},
                                 TriggerActivation::LevelHigh,
                                 0.0});
         },
         "ConfigureTrigger: ignore unsupported trigger source: DigitalIoLine, 1", false},
        {[](TriggerFeature &t) {
             t.ConfigurePeriodicSignal({1, 5.0, {TriggerSource::DigitalIoLine, 0}, TriggerActivation::RisingEdge});
         },
         "ConfigurePeriodicSignal: ignore unsupported periodic signal index 1", false},
        {[](TriggerFeature &t) {
             t.ConfigurePeriodicSignal({0, 5.0, {TriggerSource::DigitalIoLine, 2}, TriggerActivation::RisingEdge});
         },
         "ConfigurePeriodicSignal: ignore unsupported periodic signal source: DigitalIoLine, 2", false},
        {[](TriggerFeature &t) { t.ConfigurePeriodicSignal(periodicSignal(5.0, TriggerActivation::AnyEdge)); },
         "TriggerActivation::AnyEdge not supported.", true},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.error);
        CameraModuleLogCapture log;
        testing_support::SimulatedIsp bench(clock_.modelClock());
        TriggerFeature trigger(bench.isp(), clock_);
        if (testCase.rangeError)
            EXPECT_THROW(testCase.configure(trigger), std::range_error);
        else
            EXPECT_THROW(testCase.configure(trigger), std::invalid_argument);
        EXPECT_EQ(errorTextOf([&] { testCase.configure(trigger); }), testCase.error);
        EXPECT_TRUE(bench.model().journal().empty());
        EXPECT_EQ(log.texts(Level::Error), (Strings{testCase.error, testCase.error}));

        trigger.OnAcquisitionStart();
        EXPECT_TRUE(bench.model().journal().empty()) << "the trigger stayed off";
        trigger.ConfigureTrigger(frameStart(false, TriggerSource::PeriodicSignal, TriggerActivation::LevelHigh));
        EXPECT_EQ(story(bench.model().journal()), (Strings{"W 0x1188=0x0", "R 0x1186=0x0", "W 0x1186=0x0"}))
            << "the periodic signal kept delay 0 and rising edge";
    }
}

TEST_F(TriggerFeatureTest, AcquisitionSwitchesTheTriggerUnitAndTheSensorOnlyWithTheTriggerOn)
{
    const Strings enableGpio = {"R 0x1186=0x0",  "W 0x1186=0x3", "R 0x1186=0x3", "W 0x1186=0x83", "R 0x1186=0x83",
                                "W 0x1186=0x83", "R 0x6114=0x0", "W 0x6114=0x0", "W 0x6110=0x0"};
    const Strings enablePeriodic = {"R 0x1186=0x0",  "W 0x1186=0x2", "R 0x1186=0x2", "W 0x1186=0x82", "R 0x1186=0x82",
                                    "W 0x1186=0x82", "R 0x6114=0x0", "W 0x6114=0x0", "W 0x6110=0x0"};
    const Strings disableGpio = {"R 0x1186=0x83", "W 0x1186=0x80", "R 0x1186=0x80", "W 0x1186=0x84",
                                 "R 0x6114=0x0",  "W 0x6114=0x2",  "W 0x6110=0x12c"};
    const Strings disablePeriodic = {"R 0x1186=0x82", "W 0x1186=0x80", "R 0x1186=0x80", "W 0x1186=0x84",
                                     "R 0x6114=0x0",  "W 0x6114=0x2",  "W 0x6110=0x12c"};
    const struct {
        const char *what;
        TriggerConfiguration configuration;
        Strings start;
        bool sensorStreamingWhileAcquiring;
        Strings stop;
    } cases[] = {
        {"off", frameStart(false, TriggerSource::DigitalIoLine, TriggerActivation::LevelHigh), {}, true, {}},
        {"line 0", frameStart(true, TriggerSource::DigitalIoLine, TriggerActivation::LevelHigh),
         concat({GpioLow, enableGpio}), false, disableGpio},
        {"software", frameStart(true, TriggerSource::Software, TriggerActivation::LevelHigh),
         concat({GpioLow, enableGpio}), false, disableGpio},
        {"periodic signal", frameStart(true, TriggerSource::PeriodicSignal, TriggerActivation::LevelHigh),
         concat({GpioLow, enablePeriodic}), true, disablePeriodic},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        testing_support::SimulatedIsp bench(clock_.modelClock());
        TriggerFeature trigger(bench.isp(), clock_);
        trigger.ConfigureTrigger(testCase.configuration);
        auto streaming = [&] {
            return (bench.model().sensorRegister(SensorStreamingRegister) & SensorStreamingBit) != 0;
        };
        ASSERT_TRUE(streaming());

        bench.model().clearJournal();
        trigger.OnAcquisitionStart();
        EXPECT_EQ(triggerStory(bench.model().journal()), testCase.start);
        EXPECT_EQ(streaming(), testCase.sensorStreamingWhileAcquiring);
        EXPECT_EQ(writesTheSensor(bench.model().journal()), !testCase.sensorStreamingWhileAcquiring);

        bench.model().clearJournal();
        trigger.OnAcquisitionStop();
        EXPECT_EQ(triggerStory(bench.model().journal()), testCase.stop);
        EXPECT_TRUE(streaming());
        EXPECT_TRUE(bench.model().errors().empty());
    }
}

// The stop undoes what the start changed, not what the configuration says
// by then.
TEST_F(TriggerFeatureTest, TheStopUndoesWhatTheStartChangedWhateverTheConfigurationIsThen)
{
    const struct {
        const char *what;
        TriggerConfiguration atStart;
        TriggerConfiguration beforeStop;
        bool undone;
    } cases[] = {
        {"line 0, then the trigger switched off",
         frameStart(true, TriggerSource::DigitalIoLine, TriggerActivation::LevelHigh),
         frameStart(false, TriggerSource::DigitalIoLine, TriggerActivation::LevelHigh), true},
        {"line 0, then the periodic signal",
         frameStart(true, TriggerSource::DigitalIoLine, TriggerActivation::LevelHigh),
         frameStart(true, TriggerSource::PeriodicSignal, TriggerActivation::LevelHigh), true},
        {"off, then line 0", frameStart(false, TriggerSource::DigitalIoLine, TriggerActivation::LevelHigh),
         frameStart(true, TriggerSource::DigitalIoLine, TriggerActivation::LevelHigh), false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        testing_support::SimulatedIsp bench(clock_.modelClock());
        TriggerFeature trigger(bench.isp(), clock_);
        trigger.ConfigureTrigger(testCase.atStart);
        trigger.OnAcquisitionStart();
        trigger.ConfigureTrigger(testCase.beforeStop);
        bench.model().clearJournal();
        trigger.OnAcquisitionStop();

        const bool disabled = (bench.model().registerValue(0x1186) & 0x3) == 0;
        EXPECT_TRUE(disabled) << "the trigger unit is off after the stop";
        EXPECT_EQ(!bench.model().journal().empty(), testCase.undone);
        EXPECT_NE(bench.model().sensorRegister(SensorStreamingRegister) & SensorStreamingBit, 0);

        // A second stop has nothing left to undo.
        bench.model().clearJournal();
        trigger.OnAcquisitionStop();
        EXPECT_TRUE(bench.model().journal().empty());
    }
}

// The start-up leaves the trigger unit off and the sensor streaming, however
// an earlier open left them; a fresh firmware learns the software trigger's
// GPIO.
TEST_F(TriggerFeatureTest, TheIspStartupSwitchesTheTriggerOffAndTheSensorOn)
{
    model_.setSensorRegister(SensorStreamingRegister,
                             model_.sensorRegister(SensorStreamingRegister) & ~SensorStreamingBit);
    trigger_.OnFirmwareLoaded();
    trigger_.OnIspInitialized();
    EXPECT_EQ(triggerStory(model_.journal()), concat({{"W 0xad08=0xa"}, DisableFromOff}));
    EXPECT_TRUE(sensorStreaming());
    EXPECT_EQ(model_.registerValue(0xAD08), 10u);

    model_.clearJournal();
    trigger_.OnIspInitialized();
    EXPECT_EQ(triggerStory(model_.journal()), (Strings{"R 0x1186=0x4", "W 0x1186=0x4", "R 0x1186=0x4", "W 0x1186=0x4",
                                                       "R 0x6114=0x2", "W 0x6114=0x2", "W 0x6110=0x12c"}));
    EXPECT_FALSE(writesTheSensor(model_.journal())) << "the streaming bit is written only when it differs";
}

// Every software trigger is a 2 ms pulse, whatever the trigger's
// configuration; only FrameStart has one.
TEST_F(TriggerFeatureTest, EverySoftwareTriggerPulsesTheGpio)
{
    for (int pulse = 0; pulse < 3; ++pulse) {
        SCOPED_TRACE(pulse);
        model_.clearJournal();
        trigger_.ExecuteSoftwareTrigger(TriggerSelector::FrameStart);
        EXPECT_EQ(story(model_.journal()), concat({GpioHigh, GpioBackLow}));
        EXPECT_EQ(model_.advancedRegister(0x002A0000), 0u);
    }
    EXPECT_EQ(clock_.sleeps(), 3u);

    model_.clearJournal();
    trigger_.ExecuteSoftwareTrigger(TriggerSelector::ExposureStart);
    EXPECT_TRUE(model_.journal().empty());
    EXPECT_EQ(
        log_.texts(Level::Error),
        Strings{"ExecuteSoftwareTrigger: ignore software trigger for unsupported trigger selector ExposureStart"});
}

} // namespace
} // namespace camera_module_test
