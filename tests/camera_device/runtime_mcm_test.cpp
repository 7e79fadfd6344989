#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_device/runtime/bootstrap_register_proxy.h"
#include "camera_device/runtime/runtime_mcm.h"
#include "tests/camera_device/fake_pipeline_agent.h"
#include "tests/camera_device/recording_camera.h"
#include "tests/capture/board_fixture.h"

namespace {

using camera_device_testing::FakePipelineAgent;
using camera_device_testing::RecordingCamera;
using Calls = std::vector<std::string>;

// Only its address matters to the facade.
ICtrlRegisterHandler *const SomeHandler = reinterpret_cast<ICtrlRegisterHandler *>(0x1000);

class RuntimeMCMTest : public ::testing::Test {
protected:
    RuntimeMCMTest() { camera_.Recorder().Take(); }

    Calls Take() { return camera_.Recorder().Take(); }
    template <typename Exception>
    void FailOn(const std::string &operation, Exception exception, int callsBeforeFailing = 0)
    {
        camera_.Recorder().FailOn(operation, std::move(exception), callsBeforeFailing);
    }

    RecordingCamera camera_;
    RuntimeMCM facade_{&camera_.Camera(), SomeHandler};
};

TEST_F(RuntimeMCMTest, ReadsFirmwareVersionAndDevicePathOnceWhenBuilt)
{
    RecordingCamera camera;
    camera.Module().firmwareVersion = "2.4.1";
    camera.Grabber().devicePath = "/dev/video7";
    RuntimeMCM facade(&camera.Camera(), SomeHandler);

    EXPECT_EQ(camera.Recorder().Take(), (Calls{"module.GetMcuFirmwareVersion()", "grabber.GetDevicePath()"}));
    EXPECT_EQ(facade.GetMcuFirmwareVersion(), "2.4.1");
    EXPECT_EQ(facade.GetDevicePath(), "/dev/video7");
    EXPECT_EQ(facade.GetCtrlRegisterHandler(), SomeHandler);
    EXPECT_EQ(facade.GetCameraModule(), &camera.Module());
    EXPECT_NE(facade.GetPipelineAgent(), nullptr);
    EXPECT_TRUE(camera.Recorder().Calls().empty());
}

TEST_F(RuntimeMCMTest, UnreadableMicrocontrollerFailsTheBuildWithItsError)
{
    RecordingCamera camera;
    camera.Recorder().FailOn("module.GetMcuFirmwareVersion", std::runtime_error("transfer failed"));
    try {
        RuntimeMCM facade(&camera.Camera(), SomeHandler);
        FAIL() << "built without a firmware version";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "transfer failed");
    }
    EXPECT_EQ(camera.Recorder().Take(), (Calls{"module.GetMcuFirmwareVersion()"}));
}

TEST_F(RuntimeMCMTest, KeepsAGivenPipelineAgent)
{
    auto agent = std::make_unique<FakePipelineAgent>();
    IPipelineAgent *given = agent.get();
    RuntimeMCM facade(&camera_.Camera(), SomeHandler, std::move(agent));
    EXPECT_EQ(facade.GetPipelineAgent(), given);
}

class ResetListener final : public GenTLProducer::Camera::ISurpriseRemoval {
public:
    void OnSurpriseRemoval() override { ++calls; }
    int calls = 0;
};

TEST_F(RuntimeMCMTest, DeviceResetResetsTheModuleAndReachesTheCamerasListener)
{
    ResetListener listener;
    camera_.Camera().SetSurpriseRemovalListener(&listener);
    facade_.GetDeviceReset()->Reset();
    EXPECT_EQ(Take(), (Calls{"module.DeviceReset()"}));
    EXPECT_EQ(listener.calls, 1);
    camera_.Camera().ClearSurpriseRemovalListener();
}

struct AdapterCase {
    const char *name;
    std::function<void(RuntimeMCM &)> write;
    Calls calls;
};

// 0.1f widened to double.
constexpr const char *WidenedTenth = "0.10000000149011612";

TEST_F(RuntimeMCMTest, EachAdapterMakesItsCallsInOrderWithConvertedArguments)
{
    const std::vector<AdapterCase> cases = {
        {"payload size", [](RuntimeMCM &f) { f.SetPayloadSize(921600); }, {"grabber.SetPayloadSize(921600)"}},
        {"pixel format: grabber first",
         [](RuntimeMCM &f) { f.SetPixelFormat(0x01080001); },
         {"grabber.SetPixelFormat(0x1080001)", "module.SetPixelFormat(0x1080001)"}},
        {"width: grabber first",
         [](RuntimeMCM &f) { f.SetWidth(640); },
         {"grabber.SetWidth(640)", "module.SetWidth(640)"}},
        {"height: grabber first",
         [](RuntimeMCM &f) { f.SetHeight(480); },
         {"grabber.SetHeight(480)", "module.SetHeight(480)"}},
        {"offset X: module first",
         [](RuntimeMCM &f) { f.SetOffsetX(16); },
         {"module.SetOffsetX(16)", "grabber.SetOffsetX(16)"}},
        {"offset Y: module first",
         [](RuntimeMCM &f) { f.SetOffsetY(8); },
         {"module.SetOffsetY(8)", "grabber.SetOffsetY(8)"}},
        {"exposure auto 2 is on", [](RuntimeMCM &f) { f.SetExposureAuto(2); }, {"module.SetExposureAuto(true)"}},
        {"exposure auto 0 is off", [](RuntimeMCM &f) { f.SetExposureAuto(0); }, {"module.SetExposureAuto(false)"}},
        {"exposure time", [](RuntimeMCM &f) { f.SetExposureTime_us(10000); }, {"module.SetExposureTime_us(10000)"}},
        {"gain auto", [](RuntimeMCM &f) { f.SetGainAuto(1); }, {"module.SetGainAuto(true)"}},
        {"gain widened",
         [](RuntimeMCM &f) { f.SetGainFactor(0.1f); },
         {std::string("module.SetGainFactor(") + WidenedTenth + ")"}},
        {"test pattern", [](RuntimeMCM &f) { f.SetTestPattern(4); }, {"module.SetTestPattern(4)"}},
        {"frame rate widened",
         [](RuntimeMCM &f) { f.SetAcquisitionFrameRate(0.1f); },
         {std::string("module.SetAcquisitionFrameRate(") + WidenedTenth + ")"}},
        {"frame rate enable",
         [](RuntimeMCM &f) { f.SetAcquisitionFrameRateEnable(true); },
         {"module.SetAcquisitionFrameRateEnable(true)"}},
        {"sharpness",
         [](RuntimeMCM &f) { f.SetSharpness(0.1f); },
         {std::string("module.SetSharpness(") + WidenedTenth + ")"}},
        {"scaling factor stays single precision",
         [](RuntimeMCM &f) { f.SetScalingFactor(0.1f); },
         {"module.SetScalingFactor(0.100000001)"}},
        {"anti-flicker 2 as it is", [](RuntimeMCM &f) { f.SetAntiFlicker(2); }, {"module.SetAntiFlicker(Manual_50Hz)"}},
        {"anti-flicker 5 becomes 3",
         [](RuntimeMCM &f) { f.SetAntiFlicker(5); },
         {"module.SetAntiFlicker(Manual_60Hz)"}},
        {"brightness", [](RuntimeMCM &f) { f.SetBrightness(0.5f); }, {"module.SetBrightness(0.5)"}},
        {"contrast", [](RuntimeMCM &f) { f.SetContrast(-0.25f); }, {"module.SetContrast(-0.25)"}},
        {"gamma", [](RuntimeMCM &f) { f.SetGamma(2.2f); }, {"module.SetGamma(2.2000000476837158)"}},
        {"colour space on", [](RuntimeMCM &f) { f.SetColorSpace(1); }, {"module.SetColorSpace(sRGB)"}},
        {"colour space off", [](RuntimeMCM &f) { f.SetColorSpace(0); }, {"module.SetColorSpace(Off)"}},
        {"balance white auto", [](RuntimeMCM &f) { f.SetBalanceWhiteAuto(2); }, {"module.SetBalanceWhiteAuto(true)"}},
        {"balance ratio red", [](RuntimeMCM &f) { f.SetBalanceRatioRed(1.5f); }, {"module.SetBalanceRatioRed(1.5)"}},
        {"balance ratio green",
         [](RuntimeMCM &f) { f.SetBalanceRatioGreen(1.0f); },
         {"module.SetBalanceRatioGreen(1)"}},
        {"balance ratio blue",
         [](RuntimeMCM &f) { f.SetBalanceRatioBlue(2.25f); },
         {"module.SetBalanceRatioBlue(2.25)"}},
        {"tone mapping",
         [](RuntimeMCM &f) { f.SetAdaptiveToneMappingAuto(0); },
         {"module.SetAdaptiveToneMappingAuto(false)"}},
        {"flare removal", [](RuntimeMCM &f) { f.SetFlareRemovalAuto(1); }, {"module.SetFlareRemovalAuto(true)"}},
        {"vignetting",
         [](RuntimeMCM &f) { f.SetVignettingCorrectionMode(1); },
         {"module.SetVignettingCorrectionMode(true)"}},
        {"light source 6 as it is",
         [](RuntimeMCM &f) { f.SetLightSourcePreset(6); },
         {"module.SetLightSourcePreset(Daylight6500K)"}},
        {"light source 9 becomes 7",
         [](RuntimeMCM &f) { f.SetLightSourcePreset(9); },
         {"module.SetLightSourcePreset(Daylight7500K)"}},
        {"saturation", [](RuntimeMCM &f) { f.SetSaturation(1.25); }, {"module.SetSaturation(1.25)"}},
        {"trigger on from Software is source type 1",
         [](RuntimeMCM &f) { f.ConfigureTrigger(3, 1, 0, 1, 0.0f); },
         {"module.ConfigureTrigger(FrameStart, true, Software 0, FallingEdge, 0)"}},
        {"trigger from Line1 is source type 0",
         [](RuntimeMCM &f) { f.ConfigureTrigger(3, 0, 1, 4, 0.0f); },
         {"module.ConfigureTrigger(FrameStart, false, DigitalIoLine 0, LevelLow, 0)"}},
        {"trigger from PeriodicSignal1 is source type 2, delay widened",
         [](RuntimeMCM &f) { f.ConfigureTrigger(6, 1, 2, 2, 12.5f); },
         {"module.ConfigureTrigger(ExposureStart, true, PeriodicSignal 0, AnyEdge, 12.5)"}},
        {"trigger from an unknown source is source type 0, mode 2 is off",
         [](RuntimeMCM &f) { f.ConfigureTrigger(3, 2, 7, 0, 0.0f); },
         {"module.ConfigureTrigger(FrameStart, false, DigitalIoLine 0, RisingEdge, 0)"}},
        {"software trigger",
         [](RuntimeMCM &f) { f.ExecuteSoftwareTrigger(3); },
         {"module.ExecuteSoftwareTrigger(FrameStart)"}},
        {"periodic signal: nanoseconds to microseconds, source not forwarded",
         [](RuntimeMCM &f) { f.ConfigurePeriodicSignal(0, 1, 3, 1500000.0f); },
         {"module.ConfigurePeriodicSignal(0, 1500, DigitalIoLine 0, LevelHigh)"}},
    };
    for (const auto &adapter : cases) {
        SCOPED_TRACE(adapter.name);
        adapter.write(facade_);
        EXPECT_EQ(Take(), adapter.calls);
    }
}

TEST_F(RuntimeMCMTest, ReadBacksComeFromTheModuleAtEveryCallNarrowedToFloat)
{
    camera_.Module().currentExposureTime = 33000;
    camera_.Module().currentGainFactor = 0.1;
    camera_.Module().currentBalanceRatioRed = 1.5;
    camera_.Module().currentBalanceRatioGreen = 0.1;
    camera_.Module().currentBalanceRatioBlue = 2.75;

    EXPECT_EQ(facade_.GetCurrentExposureTime_us(), 33000u);
    EXPECT_EQ(facade_.GetCurrentGainFactor(), 0.1f);
    EXPECT_EQ(facade_.GetCurrentBalanceRatioRed(), 1.5f);
    EXPECT_EQ(facade_.GetCurrentBalanceRatioGreen(), 0.1f);
    EXPECT_EQ(facade_.GetCurrentBalanceRatioBlue(), 2.75f);
    camera_.Module().currentExposureTime = 100;
    EXPECT_EQ(facade_.GetCurrentExposureTime_us(), 100u);
    EXPECT_EQ(Take(), (Calls{"module.GetCurrentExposureTime_us()", "module.GetCurrentGainFactor()",
                             "module.GetCurrentBalanceRatioRed()", "module.GetCurrentBalanceRatioGreen()",
                             "module.GetCurrentBalanceRatioBlue()", "module.GetCurrentExposureTime_us()"}));
}

TEST_F(RuntimeMCMTest, ModuleErrorsPassUnchanged)
{
    FailOn("module.SetGainFactor", std::range_error("Gain out of range"));
    try {
        facade_.SetGainFactor(99.0f);
        FAIL() << "no error";
    } catch (const std::range_error &error) {
        EXPECT_STREQ(error.what(), "Gain out of range");
    }
}

TEST_F(RuntimeMCMTest, FailedFirstCallSkipsTheSecond)
{
    FailOn("module.SetOffsetX", std::range_error("offset"));
    FailOn("grabber.SetWidth", std::runtime_error("grabber"));
    EXPECT_THROW(facade_.SetOffsetX(32), std::range_error);
    EXPECT_THROW(facade_.SetWidth(640), std::runtime_error);
    EXPECT_EQ(Take(), (Calls{"module.SetOffsetX(32)", "grabber.SetWidth(640)"}));
}

struct RollbackCase {
    const char *name;
    const char *failingOperation;
    std::function<void(RuntimeMCM &, uint32_t)> write;
    Calls calls; // writing 1 (accepted), then 2 and 3 (both refused)
};

TEST_F(RuntimeMCMTest, FailedSecondCallGivesTheFirstTheLastValueBothAccepted)
{
    const std::vector<RollbackCase> cases = {
        {"width",
         "module.SetWidth",
         [](RuntimeMCM &f, uint32_t v) { f.SetWidth(v); },
         {"grabber.SetWidth(1)", "module.SetWidth(1)", "grabber.SetWidth(2)", "module.SetWidth(2)",
          "grabber.SetWidth(1)", "grabber.SetWidth(3)", "module.SetWidth(3)", "grabber.SetWidth(1)"}},
        {"height",
         "module.SetHeight",
         [](RuntimeMCM &f, uint32_t v) { f.SetHeight(v); },
         {"grabber.SetHeight(1)", "module.SetHeight(1)", "grabber.SetHeight(2)", "module.SetHeight(2)",
          "grabber.SetHeight(1)", "grabber.SetHeight(3)", "module.SetHeight(3)", "grabber.SetHeight(1)"}},
        {"pixel format",
         "module.SetPixelFormat",
         [](RuntimeMCM &f, uint32_t v) { f.SetPixelFormat(v); },
         {"grabber.SetPixelFormat(0x1)", "module.SetPixelFormat(0x1)", "grabber.SetPixelFormat(0x2)",
          "module.SetPixelFormat(0x2)", "grabber.SetPixelFormat(0x1)", "grabber.SetPixelFormat(0x3)",
          "module.SetPixelFormat(0x3)", "grabber.SetPixelFormat(0x1)"}},
        {"offset X",
         "grabber.SetOffsetX",
         [](RuntimeMCM &f, uint32_t v) { f.SetOffsetX(v); },
         {"module.SetOffsetX(1)", "grabber.SetOffsetX(1)", "module.SetOffsetX(2)", "grabber.SetOffsetX(2)",
          "module.SetOffsetX(1)", "module.SetOffsetX(3)", "grabber.SetOffsetX(3)", "module.SetOffsetX(1)"}},
        {"offset Y",
         "grabber.SetOffsetY",
         [](RuntimeMCM &f, uint32_t v) { f.SetOffsetY(v); },
         {"module.SetOffsetY(1)", "grabber.SetOffsetY(1)", "module.SetOffsetY(2)", "grabber.SetOffsetY(2)",
          "module.SetOffsetY(1)", "module.SetOffsetY(3)", "grabber.SetOffsetY(3)", "module.SetOffsetY(1)"}},
    };
    for (const auto &setting : cases) {
        SCOPED_TRACE(setting.name);
        RecordingCamera camera;
        RuntimeMCM facade(&camera.Camera(), SomeHandler);
        camera.Recorder().Take();
        camera.Recorder().FailOn(setting.failingOperation, std::range_error("refused"), 1);

        setting.write(facade, 1);
        for (uint32_t refused : {2u, 3u}) {
            try {
                setting.write(facade, refused);
                ADD_FAILURE() << "accepted " << refused;
            } catch (const std::range_error &error) {
                EXPECT_STREQ(error.what(), "refused");
            }
        }
        EXPECT_EQ(camera.Recorder().Take(), setting.calls);
    }
}

TEST_F(RuntimeMCMTest, NothingToGiveBackBeforeTheFirstAcceptedValue)
{
    FailOn("module.SetWidth", std::range_error("refused"));
    EXPECT_THROW(facade_.SetWidth(640), std::range_error);
    EXPECT_EQ(Take(), (Calls{"grabber.SetWidth(640)", "module.SetWidth(640)"}));
}

TEST_F(RuntimeMCMTest, FailedGiveBackLeavesTheOriginalError)
{
    testing_support::CoreLogCapture log;
    facade_.SetHeight(480);
    FailOn("module.SetHeight", std::range_error("height refused"));
    FailOn("grabber.SetHeight", std::runtime_error("grabber gone"), 1);
    try {
        facade_.SetHeight(4000);
        FAIL() << "no error";
    } catch (const std::range_error &error) {
        EXPECT_STREQ(error.what(), "height refused");
    }
    EXPECT_EQ(Take(), (Calls{"grabber.SetHeight(480)", "module.SetHeight(480)", "grabber.SetHeight(4000)",
                             "module.SetHeight(4000)", "grabber.SetHeight(480)"}));
    EXPECT_TRUE(log.contains(vellog_0_1_2::vellog::LoggerLevel::Error,
                             "/dev/video0: Could not restore height 480: grabber gone"));
}

TEST_F(RuntimeMCMTest, AdaptersOfAClosedCameraFailWithoutCalls)
{
    camera_.Camera().CameraClose();
    Take();
    EXPECT_EQ(facade_.GetCameraModule(), nullptr);
    EXPECT_THROW(facade_.SetGainFactor(2.0f), std::runtime_error);
    EXPECT_THROW(facade_.SetWidth(640), std::runtime_error);
    EXPECT_THROW(BootstrapRegisterProxy proxy(&facade_), std::runtime_error);
    EXPECT_TRUE(Take().empty());
}

} // namespace
