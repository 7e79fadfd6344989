// Opening the camera module over a simulated camera driver node: the
// firmware goes to a cold ISP and not to a warm one, the synthetic image only
// where the library allows it, the quirks choose the post-processing, every
// open switches the sensor's streaming on, and every failure leaves the node
// closed.

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera_mcu/abrm_device.h"
#include "camera_module/ap1302_image_processing.h"
#include "camera_module/open_camera_module.h"
#include "camera_module/yuv420_image_processing.h"
#include "capture/feature_not_implemented.h"
#include "capture/pfnc.h"
#include "data/isp_firmware_data.h"
#include "tests/camera_module/upload_fixture.h"

namespace camera_module_test {
namespace {

constexpr const char *CameraPath = "/dev/veltra-camera0";

bool writesBootdata(const std::vector<sim::IspAccess> &journal)
{
    for (const auto &access : journal)
        if (access.operation == sim::IspAccess::Operation::Write && access.address >= 0x8000 && access.address < 0xA000)
            return true;
    return false;
}

bool writes(const std::vector<sim::IspAccess> &journal, std::uint16_t address)
{
    for (const auto &access : journal)
        if (access.operation == sim::IspAccess::Operation::Write && access.address == address)
            return true;
    return false;
}

// A camera driver node with the ISP model behind its microcontroller.
class OpenCameraModuleTest : public ::testing::Test {
protected:
    void placeCamera(sim::CameraDriverConfig driver = {})
    {
        sim::SimulatedCameraConfig config;
        config.driver = driver;
        config.microcontroller = sim::defaultMicrocontrollerConfig(model_);
        camera_ = sim::makeSimulatedCamera(config);
        os_.addDevice(CameraPath, camera_);
    }

    // As the product opens it, unless told otherwise.
    static std::unique_ptr<ICameraModule> open(PlatformPipelineQuirks quirks = {},
                                               SyntheticImageUpload upload = SyntheticImageUpload::Refused)
    {
        return GenTLProducer::openCameraModule(CameraPath, quirks, upload);
    }

    ScopedEnvironment noLaneFrequency_{"ISP_LANE_FREQUENCY", std::nullopt};
    ScopedEnvironment noLaneDatarate_{"ISP_LANE_DATARATE", std::nullopt};
    CameraModuleLogCapture log_;
    sim::SimulatedOs os_;
    platform::ScopedOs scopedOs_{os_};
    std::shared_ptr<sim::IspModel> model_ = std::make_shared<sim::IspModel>();
    std::shared_ptr<sim::CameraDriverNode> camera_;
};

// Open, delete, open again: each module has its own chain, the node is
// closed with the module, and only the first open finds the ISP cold.
TEST_F(OpenCameraModuleTest, UploadsToAColdIspOnlyAndClosesTheNodeWithTheModule)
{
    if (!EmbeddedIspFirmwareImage().synthetic)
        GTEST_SKIP() << "the simulated ISP boots the synthetic firmware image only";
    placeCamera();
    for (bool cold : {true, false}) {
        SCOPED_TRACE(cold ? "cold" : "warm");
        model_->clearJournal();
        auto module = open({}, SyntheticImageUpload::Allowed);
        EXPECT_EQ(writesBootdata(model_->journal()), cold);
        EXPECT_TRUE(model_->firmwareRunning());
        EXPECT_TRUE(model_->isStalled());
        EXPECT_EQ(model_->registerValue(0x2030), 0x0014u) << "four lanes in the MIPI field";
        EXPECT_EQ(os_.openDescriptorCount(), 1u);
        module.reset();
        EXPECT_EQ(os_.openDescriptorCount(), 0u);
    }
    EXPECT_TRUE(model_->errors().empty());
}

// As the product opens it, a build with the synthetic image opens no camera
// whose ISP is cold, and writes nothing to the ISP; a warm one opens.
TEST_F(OpenCameraModuleTest, TheSyntheticImageRefusedOpensNoColdIspAndAWarmOne)
{
    if (!EmbeddedIspFirmwareImage().synthetic)
        GTEST_SKIP() << "the build embeds a real firmware image";
    placeCamera();
    const std::string error = errorTextOf([] { open(); });
    EXPECT_NE(error.find("this build embeds no real ISP firmware"), std::string::npos) << error;
    EXPECT_FALSE(hasWrites(model_->journal()));
    EXPECT_FALSE(model_->firmwareRunning());
    EXPECT_EQ(os_.openDescriptorCount(), 0u);

    model_->bootWith(IspFirmware::getFirmware().GetImage());
    model_->clearJournal();
    auto module = open();
    EXPECT_FALSE(writesBootdata(model_->journal()));
    EXPECT_TRUE(model_->isStalled());
    EXPECT_TRUE(model_->errors().empty());
}

// A triggered acquisition whose stop never ran leaves the sensor's streaming
// bit cleared on an ISP that keeps its firmware; the next open switches it
// on. A sensor that cannot be read fails the open before the trigger unit or
// the sensor is written, and a later open completes.
TEST_F(OpenCameraModuleTest, EveryOpenSwitchesTheSensorOnAndOneThatCannotReadItFails)
{
    constexpr std::uint16_t StreamingRegister = 0x301A;
    constexpr std::uint16_t StreamingBit = 0x0004;
    model_->bootWith(IspFirmware::getFirmware().GetImage());
    model_->setSensorRegister(StreamingRegister, model_->sensorRegister(StreamingRegister) & ~StreamingBit);
    placeCamera();
    model_->setBusyStuck(sim::IspModel::BusyBit::DmaTransfer, true);
    model_->clearJournal();

    EXPECT_EQ(errorTextOf([] { open(); }), "Cannot switch the image sensor's streaming on at start-up (sensor "
                                           "register 0x301A): Cannot read sensor register");
    EXPECT_EQ(os_.openDescriptorCount(), 0u);
    // The trigger unit and the DMA engine towards the sensor.
    for (const std::uint16_t address : {0x1186, 0x1188, 0x6110, 0x6114, 0x60A0, 0x60A4, 0x60A8, 0x60AC})
        EXPECT_FALSE(writes(model_->journal(), address)) << std::hex << address;
    EXPECT_EQ(model_->sensorRegister(StreamingRegister) & StreamingBit, 0);
    EXPECT_TRUE(model_->isStalled());

    model_->setBusyStuck(sim::IspModel::BusyBit::DmaTransfer, false);
    auto module = open();
    EXPECT_NE(model_->sensorRegister(StreamingRegister) & StreamingBit, 0);
}

TEST_F(OpenCameraModuleTest, TheQuirksChooseTheConversionAndNoFocusFeatureIsBuilt)
{
    model_->bootWith(IspFirmware::getFirmware().GetImage());
    placeCamera();
    const ImageProperties nv12Source{4, 2, V4L2_PIX_FMT_NV12, 12};
    const ImageProperties nv12Destination{4, 2, Pfnc::YCbCr420_8_YY_CbCr_Semiplanar, 12};
    for (bool convert : {false, true}) {
        SCOPED_TRACE(convert);
        auto module = open(PlatformPipelineQuirks::FromValue(convert ? 0x100 : 0));
        auto processing = std::dynamic_pointer_cast<AP1302ImageProcessing>(module->GetImageProcessing());
        ASSERT_NE(processing, nullptr);
        IImageProcessing *step = processing->SelectProcessing(nv12Source, nv12Destination);
        EXPECT_EQ(dynamic_cast<Yuv420ImageProcessing *>(step) != nullptr, convert);
        EXPECT_EQ(errorTextOf([&] { module->GetFocusFeature(); }), "FocusFeature not implemented");
    }
}

// The module answers from the camera's microcontroller, and its trigger
// feature drives the ISP's software-trigger GPIO.
TEST_F(OpenCameraModuleTest, TheModuleAnswersFromTheMicrocontrollerAndHasTheTriggerFeature)
{
    model_->bootWith(IspFirmware::getFirmware().GetImage());
    placeCamera();
    auto module = open();
    EXPECT_EQ(module->GetMcuFirmwareVersion(), "p=xelo/s=r/v=2.3/h=sim");
    const std::unique_ptr<mcm::AbrmDevice> bootstrap = module->CreateAbrmDevice();
    ASSERT_NE(bootstrap, nullptr);
    EXPECT_EQ(bootstrap->getSerialNumber(), "SIM0000001");
    EXPECT_EQ(bootstrap->getModelName(), "kwM3800-25xne");

    model_->clearJournal();
    module->ExecuteSoftwareTrigger(TriggerSelector::FrameStart);
    EXPECT_EQ(story(model_->journal()),
              (std::vector<std::string>{"W 0xf038=0x2a0000", "R 0xe000=0x0", "W 0xe000=0x400", "W 0xf038=0x2a0000",
                                        "R 0xe000=0x400", "W 0xe000=0x0"}));
}

// Whichever step fails, the exception reaches the caller unchanged and the
// camera driver node is closed again.
TEST_F(OpenCameraModuleTest, AFailureLeavesNothingOpen)
{
    const struct {
        const char *what;
        std::function<void()> arrange;
        std::string error;
    } cases[] = {
        {"no camera node", [] {}, "Could not open camara device /dev/veltra-camera0: No such file or directory"},
        {"five lanes",
         [this] {
             sim::CameraDriverConfig driver;
             driver.dataLanes = 5;
             placeCamera(driver);
         },
         "Invalid number of data lanes (5) configured: Invalid argument"},
        {"an obsolete variable",
         [this] {
             setenv("ISP_LANE_FREQUENCY", "400", 1);
             placeCamera();
         },
         "ISP_LANE_FREQUENCY is obsolete. Please use ISP_LANE_DATARATE"},
        {"another chip at the ISP's address",
         [this] {
             model_->setRegister(0x0000, 0x1234);
             placeCamera();
         },
         "unknown ISP device"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        ScopedEnvironment noLaneFrequency("ISP_LANE_FREQUENCY", std::nullopt);
        model_ = std::make_shared<sim::IspModel>();
        os_.removeDevice(CameraPath);
        testCase.arrange();
        EXPECT_EQ(errorTextOf([] { open(); }), testCase.error);
        EXPECT_EQ(os_.openDescriptorCount(), 0u);
    }
}

} // namespace
} // namespace camera_module_test
