// The camera module over the simulated ISP: what construction touches, the
// ISP's start-up on a warm and a cold ISP, acquisition start and stop through
// the stall handshake, and the device reset with its listener.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera_module/camera_module_ap1302.h"
#include "capture/feature_not_implemented.h"
#include "data/isp_firmware_data.h"
#include "tests/camera_module/upload_fixture.h"

namespace camera_module_test {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Level = CameraModuleLogCapture::Level;

// A trigger feature that notes each call, with whether the ISP was stalled
// when an acquisition hook ran.
class RecordingTriggerFeature final : public ITriggerFeature {
public:
    RecordingTriggerFeature(Strings &calls, sim::IspModel &model) : calls_(calls), model_(model) {}

    void OnFirmwareLoaded() override { calls_.push_back("OnFirmwareLoaded"); }
    void OnIspInitialized() override { calls_.push_back("OnIspInitialized"); }
    void OnAcquisitionStart() override { calls_.push_back(withStallState("OnAcquisitionStart")); }
    void OnAcquisitionStop() override { calls_.push_back(withStallState("OnAcquisitionStop")); }
    void ConfigureTrigger(const TriggerConfiguration &c) override
    {
        calls_.push_back("ConfigureTrigger " + std::to_string(static_cast<int>(c.selector)) + " " +
                         std::to_string(c.enabled) + " " + std::to_string(static_cast<int>(c.source.first)) + " " +
                         std::to_string(c.source.second) + " " + std::to_string(static_cast<int>(c.activation)) + " " +
                         std::to_string(c.delay));
    }
    void ConfigurePeriodicSignal(const PeriodicSignalConfiguration &p) override
    {
        calls_.push_back("ConfigurePeriodicSignal " + std::to_string(p.index) + " " + std::to_string(p.delay) + " " +
                         std::to_string(static_cast<int>(p.activation)));
    }
    void ExecuteSoftwareTrigger(TriggerSelector selector) override
    {
        calls_.push_back("ExecuteSoftwareTrigger " + std::to_string(static_cast<int>(selector)));
    }

private:
    std::string withStallState(const char *call)
    {
        return std::string(call) + (model_.isStalled() ? " stalled" : " streaming");
    }

    Strings &calls_;
    sim::IspModel &model_;
};

// Records what the microcontroller had seen when the module told it.
class ResetListener final : public ICameraModule::IModuleEvent {
public:
    explicit ResetListener(const sim::CameraMicrocontroller &microcontroller) : microcontroller_(microcontroller) {}

    void OnDeviceReset() override { resetCountsWhenTold.push_back(microcontroller_.resetCount()); }

    std::vector<unsigned> resetCountsWhenTold;

private:
    const sim::CameraMicrocontroller &microcontroller_;
};

// The ISP's accesses from the start-up on: the first access to ATM_CTRL or
// SYS_START, after the firmware decision.
Strings startupStory(const std::vector<sim::IspAccess> &journal)
{
    const Strings all = story(journal);
    for (auto line = all.begin(); line != all.end(); ++line)
        if (line->rfind("R 0x52ca", 0) == 0 || line->rfind("R 0x601a", 0) == 0)
            return Strings(line, all.end());
    return {};
}

Strings concat(std::initializer_list<Strings> parts)
{
    Strings result;
    for (const auto &part : parts)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}

// A stall change asked for on an idle ISP: the wait's read of bit 8, the read
// of bit 9, the toggle's read of bit 8 and its read-modify-write of bit 8.
Strings toggle(const std::string &before, const std::string &written)
{
    return {"R 0x601a=" + before, "R 0x601a=" + before, "R 0x601a=" + before, "R 0x601a=" + before,
            "W 0x601a=" + written};
}

// The start-up register writes for four lanes, and the sensor-size check.
const Strings StartupWrites = {"W 0x5002=0x20c", "R 0x2010=0x0",    "W 0x2010=0x0",   "W 0x2020=0x3c00",
                               "W 0x2030=0x14",  "W 0x1000=0x0",    "W 0x2014=0x0",   "R 0x2030=0x14",
                               "W 0x2030=0x14",  "R 0x00c0=0x1070", "R 0x00c2=0xc30", "R 0x00c4=0x1070",
                               "R 0x00c6=0xc30"};

class CameraModuleTest : public SimulatedIspTest {
protected:
    std::unique_ptr<CameraModuleAP1302> makeModule(const mcm::CsiConfiguration &csi, bool withFocusFeature = false)
    {
        CameraModuleOptions options;
        options.withFocusFeature = withFocusFeature;
        options.syntheticImageUpload = SyntheticImageUpload::Allowed; // the simulated ISP boots it
        options.triggerFeatureFactory = [this](IspSensor &) {
            return std::make_unique<RecordingTriggerFeature>(calls_, model_);
        };
        return std::make_unique<CameraModuleAP1302>(bench_.microcontroller(), csi, options, clock_);
    }
    std::unique_ptr<CameraModuleAP1302> makeModule() { return makeModule(bench_.csi()); }

    // A module started on an ISP that already runs the firmware.
    std::unique_ptr<CameraModuleAP1302> startedModule()
    {
        model_.bootWith(IspFirmware::getFirmware().GetImage());
        auto module = makeModule();
        module->Initialize();
        model_.clearJournal();
        calls_.clear();
        return module;
    }

    Strings calls_;
};

TEST_F(CameraModuleTest, ConstructionTouchesNoIspRegister)
{
    auto module = makeModule();
    EXPECT_TRUE(model_.journal().empty());
    EXPECT_TRUE(calls_.empty());

    for (int call = 0; call < 2; ++call)
        EXPECT_EQ(errorTextOf([&] { module->GetFocusFeature(); }), "FocusFeature not implemented");
    EXPECT_THROW(module->GetFocusFeature(), FeatureNotImplemented);

    const std::shared_ptr<IImageProcessing> processing = module->GetImageProcessing();
    ASSERT_NE(processing, nullptr);
    EXPECT_EQ(module->GetImageProcessing(), processing);
    module.reset();
    EXPECT_EQ(processing.use_count(), 1) << "the capture pipeline keeps the post-processing";
    EXPECT_TRUE(model_.journal().empty());
}

TEST_F(CameraModuleTest, ConstructionRefusesOptionsWithoutATriggerFeature)
{
    CameraModuleOptions options;
    EXPECT_THROW(CameraModuleAP1302(bench_.microcontroller(), bench_.csi(), options, clock_), std::bad_function_call);
    options.triggerFeatureFactory = [](IspSensor &) { return std::unique_ptr<ITriggerFeature>(); };
    EXPECT_THROW(CameraModuleAP1302(bench_.microcontroller(), bench_.csi(), options, clock_), std::invalid_argument);
}

// The ISP runs its firmware already: no upload and no tone-mapping check, and
// the start state is set up in full. STALL_MODE is forced to 1 when it is not.
TEST_F(CameraModuleTest, StartsAWarmIspStalledWithTheStartupRegisters)
{
    const struct {
        const char *what;
        std::uint32_t sysStart;
        Strings accesses;
        Strings verbose;
    } cases[] = {
        {"STALL_MODE 0",
         0x0000,
         concat({{"R 0x601a=0x0", "R 0x601a=0x0", "R 0x601a=0x0", "W 0x601a=0x40"},
                 toggle("0x40", "0x140"),
                 toggle("0x240", "0x340"),
                 toggle("0x40", "0x140"),
                 StartupWrites}),
         {"IspInitialize", "Force stalling stream on startup. STALL_MODE=0", "SetStreaming(0)", "ToggleStallState",
          "SetStreaming(1)", "ToggleStallState", "SetStreaming(0)", "ToggleStallState"}},
        {"STALL_MODE 1",
         0x0040,
         concat({{"R 0x601a=0x40", "R 0x601a=0x40", "R 0x601a=0x40"}, toggle("0x40", "0x140"), StartupWrites}),
         {"IspInitialize", "SetStreaming(1)", "SetStreaming(0)", "ToggleStallState"}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        CameraModuleLogCapture log;
        testing_support::SimulatedIsp bench(clock_.modelClock());
        bench.model().bootWith(IspFirmware::getFirmware().GetImage());
        bench.model().setRegister(0x601A, testCase.sysStart);
        calls_.clear();
        CameraModuleOptions options;
        options.triggerFeatureFactory = [&](IspSensor &) {
            return std::make_unique<RecordingTriggerFeature>(calls_, bench.model());
        };
        CameraModuleAP1302 module(bench.microcontroller(), bench.csi(), options, clock_);
        module.Initialize();

        EXPECT_EQ(startupStory(bench.model().journal()), testCase.accesses);
        EXPECT_EQ(calls_, Strings{"OnIspInitialized"});
        EXPECT_TRUE(bench.model().isStalled());
        const Strings verbose = log.texts(Level::Verbose);
        const auto start = std::find(verbose.begin(), verbose.end(), "IspInitialize");
        EXPECT_EQ(Strings(start, start + std::min<std::ptrdiff_t>(verbose.end() - start, testCase.verbose.size())),
                  testCase.verbose);
        EXPECT_TRUE(bench.model().errors().empty());
    }
}

TEST_F(CameraModuleTest, UploadsToAColdIspAndChecksTheToneMappingBeforeTheFeaturesHooks)
{
    if (!EmbeddedIspFirmwareImage().synthetic)
        GTEST_SKIP() << "the simulated ISP's checksum fits the synthetic image only";
    ScopedEnvironment rate("ISP_LANE_DATARATE", "444"); // a rate with a row of its own
    auto module = makeModule();
    module->Initialize();

    EXPECT_TRUE(model_.firmwareRunning());
    EXPECT_EQ(model_.receivedImage(), IspFirmware::getFirmware().GetImage());
    const Strings startup = startupStory(model_.journal());
    ASSERT_FALSE(startup.empty());
    EXPECT_EQ(startup.front(), "R 0x52ca=0x43f");
    EXPECT_EQ(calls_, (Strings{"OnFirmwareLoaded", "OnIspInitialized"}));
    EXPECT_EQ(log_.count("CheckAdaptiveToneMappingRegister"), 1u);
    EXPECT_TRUE(log_.texts(Level::Warning).empty());
    EXPECT_TRUE(model_.isStalled());
}

TEST_F(CameraModuleTest, AFailedUploadRunsNoHookAndNoStartup)
{
    model_.setRegister(0x0000, 0x1234); // another chip
    auto module = makeModule();
    EXPECT_THROW(module->Initialize(), std::runtime_error);
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(startupStory(model_.journal()).empty());
}

// Another sensor size is only reported; one lane goes into the MIPI field and
// the lane log.
TEST_F(CameraModuleTest, ReportsAnotherSensorSizeAndTheLanesOfTheLink)
{
    model_.bootWith(IspFirmware::getFirmware().GetImage());
    model_.setRegister(0x00C2, 3000);
    model_.setRegister(0x00C6, 3000);
    mcm::CsiConfiguration oneLane = bench_.csi();
    oneLane.laneCount = 1;
    oneLane.laneAssignment[0] = 2;
    oneLane.laneAssignment[1] = oneLane.laneAssignment[2] = oneLane.laneAssignment[3] = 0;
    auto module = makeModule(oneLane);
    module->Initialize();

    EXPECT_EQ(model_.registerValue(0x2030), 0x0011u);
    const Strings info = log_.texts(Level::Info);
    const Strings expected = {"Csi::LaneCount              1", "Csi::LaneAssignment         2 ",
                              "IspInitialize unexpected value for SENSOR_HEIGHT_PHY, expected 3120, got 3000",
                              "IspInitialize unexpected value for SENSOR_HEIGHT, expected 3120, got 3000"};
    EXPECT_EQ(Strings(info.end() - std::min(info.size(), expected.size()), info.end()), expected);
}

TEST_F(CameraModuleTest, AcquisitionStartTellsTheObserversThenUnstallsAndStopStallsThenTellsThem)
{
    auto module = startedModule();
    module->AcquisitionStart();
    EXPECT_EQ(story(model_.journal()), toggle("0x240", "0x340"));
    EXPECT_FALSE(model_.isStalled());

    // Streaming already: the notification again, and no stall change.
    model_.clearJournal();
    module->AcquisitionStart();
    EXPECT_EQ(story(model_.journal()), (Strings{"R 0x601a=0x40", "R 0x601a=0x40"}));

    model_.clearJournal();
    module->AcquisitionStop();
    EXPECT_EQ(story(model_.journal()), toggle("0x40", "0x140"));
    EXPECT_TRUE(model_.isStalled());

    EXPECT_EQ(calls_,
              (Strings{"OnAcquisitionStart stalled", "OnAcquisitionStart streaming", "OnAcquisitionStop stalled"}));
    EXPECT_EQ(log_.count("AcquisitionStart"), 2u);
    EXPECT_EQ(log_.count("AcquisitionStop"), 1u);
}

// An ISP that never finishes its stall change fails the start, so that no
// acquisition is reported started while the ISP stays stalled.
TEST_F(CameraModuleTest, AcquisitionStartFailsWhileTheIspStaysBusy)
{
    auto module = startedModule();
    model_.setBusyStuck(sim::IspModel::BusyBit::StallAction, true);
    EXPECT_EQ(errorTextOf([&] { module->AcquisitionStart(); }), "ISP is still processing stall.");
    EXPECT_TRUE(model_.isStalled());
    EXPECT_FALSE(hasWrites(model_.journal()));
    EXPECT_THROW(module->AcquisitionStop(), std::runtime_error);
}

TEST_F(CameraModuleTest, DeviceResetResetsTheMicrocontrollerThenTellsTheListenerRegisteredLast)
{
    auto module = startedModule();
    const sim::CameraMicrocontroller &microcontroller = bench_.camera().microcontroller();
    module->UnregisterCallback();
    module->DeviceReset();
    EXPECT_EQ(microcontroller.resetCount(), 1u);

    ResetListener first(microcontroller);
    ResetListener second(microcontroller);
    module->RegisterCallback(&first);
    module->RegisterCallback(&second);
    module->DeviceReset();
    EXPECT_TRUE(first.resetCountsWhenTold.empty());
    EXPECT_EQ(second.resetCountsWhenTold, std::vector<unsigned>{2});

    module->UnregisterCallback();
    module->DeviceReset();
    EXPECT_EQ(microcontroller.resetCount(), 3u);
    EXPECT_EQ(second.resetCountsWhenTold, std::vector<unsigned>{2});
    EXPECT_TRUE(model_.journal().empty()) << "a reset touches no ISP register";
    EXPECT_EQ(log_.count("DeviceReset"), 3u);
}

// The focus feature is told of the ISP's start-up after the trigger feature
// and is handed out; the module built without it has none.
TEST_F(CameraModuleTest, AFocusFeatureAskedForIsStartedWithTheIspAndHandedOut)
{
    model_.bootWith(IspFirmware::getFirmware().GetImage());
    model_.setRegister(0x5058, 0x1000);
    auto module = makeModule(bench_.csi(), true);
    module->Initialize();
    EXPECT_EQ(model_.registerValue(0x5058) & 0x1000, 0u) << "AF_CTRL bit 12 is cleared at start-up";

    IFocusFeature &focus = module->GetFocusFeature();
    EXPECT_EQ(&module->GetFocusFeature(), &focus);
    focus.SetFocusAuto(AutoMode::Off);
    focus.SetFocusPosition(100);
    EXPECT_EQ(model_.registerValue(0x505C) & 0xFF, 100u) << "AF_MANUAL_POS";
}

TEST_F(CameraModuleTest, TriggerCallsReachTheTriggerFeatureUnchanged)
{
    auto module = makeModule();
    module->ConfigureTrigger(
        {TriggerSelector::FrameStart, true, {TriggerSource::PeriodicSignal, 0}, TriggerActivation::LevelLow, 12.5});
    module->ConfigurePeriodicSignal({0, 7.25, {TriggerSource::DigitalIoLine, 0}, TriggerActivation::FallingEdge});
    module->ExecuteSoftwareTrigger(TriggerSelector::ExposureStart);
    EXPECT_EQ(calls_, (Strings{"ConfigureTrigger 3 1 2 0 4 12.500000", "ConfigurePeriodicSignal 0 7.250000 1",
                               "ExecuteSoftwareTrigger 6"}));
}

} // namespace
} // namespace camera_module_test
