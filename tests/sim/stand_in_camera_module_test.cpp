// The simulated board's stand-in camera module over a simulated camera driver
// node: the microcontroller's bootstrap block and firmware version, the reset
// told to the listener after the microcontroller's, and the read-backs.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_mcu/abrm_device.h"
#include "platform/os.h"
#include "sim/camera/camera_driver_node.h"
#include "sim/camera/stand_in_camera_module.h"
#include "sim/simulated_os.h"

namespace sim {
namespace {

constexpr const char *kCameraPath = "/dev/veltra-camera0";

class StandInCameraModuleTest : public testing::Test {
protected:
    StandInCameraModuleTest()
    {
        SimulatedCameraConfig config;
        config.microcontroller.texts.serialNumber = "SIM0000042";
        config.microcontroller.firmwareVersion = "p=xelo/s=r/v=9.1/h=test";
        camera_ = makeSimulatedCamera(config);
        os_.addDevice(kCameraPath, camera_);
    }

    std::unique_ptr<ICameraModule> Open()
    {
        return StandInCameraModuleFactory()(kCameraPath, PlatformPipelineQuirks{});
    }

    SimulatedOs os_;
    platform::ScopedOs scopedOs_{os_};
    std::shared_ptr<CameraDriverNode> camera_;
};

// Records what the microcontroller had seen when the module told it.
class ResetListener final : public ICameraModule::IModuleEvent {
public:
    explicit ResetListener(const CameraMicrocontroller &microcontroller) : microcontroller_(microcontroller) {}

    void OnDeviceReset() override { resetCountsWhenTold.push_back(microcontroller_.resetCount()); }

    std::vector<unsigned> resetCountsWhenTold;

private:
    const CameraMicrocontroller &microcontroller_;
};

TEST_F(StandInCameraModuleTest, AnswersFromTheCameraMicrocontroller)
{
    const std::unique_ptr<ICameraModule> module = Open();
    EXPECT_EQ(module->GetMcuFirmwareVersion(), "p=xelo/s=r/v=9.1/h=test");
    const std::unique_ptr<mcm::AbrmDevice> bootstrap = module->CreateAbrmDevice();
    ASSERT_NE(bootstrap, nullptr);
    EXPECT_EQ(bootstrap->getSerialNumber(), "SIM0000042");
    EXPECT_EQ(bootstrap->getModelName(), "kwM3800-25xne");
}

TEST_F(StandInCameraModuleTest, OpeningAMissingCameraFails)
{
    os_.removeDevice(kCameraPath);
    EXPECT_THROW(Open(), std::runtime_error);
}

TEST_F(StandInCameraModuleTest, ResetTellsTheListenerAfterTheMicrocontrollerResetUntilUnregistered)
{
    const std::unique_ptr<ICameraModule> module = Open();
    ResetListener listener(camera_->microcontroller());
    module->RegisterCallback(&listener);
    module->DeviceReset();
    EXPECT_EQ(listener.resetCountsWhenTold, std::vector<unsigned>{1});

    module->UnregisterCallback();
    module->DeviceReset();
    EXPECT_EQ(camera_->microcontroller().resetCount(), 2u);
    EXPECT_EQ(listener.resetCountsWhenTold, std::vector<unsigned>{1});
}

TEST_F(StandInCameraModuleTest, ReadBacksAnswerTheLastValueSetUntilAReset)
{
    const std::unique_ptr<ICameraModule> module = Open();
    const uint32_t defaultExposure = module->GetCurrentExposureTime_us();
    EXPECT_EQ(module->GetCurrentGainFactor(), 1.0);
    EXPECT_EQ(module->GetCurrentBalanceRatioRed(), 1.0);

    module->SetExposureTime_us(2500);
    module->SetGainFactor(4.5);
    module->SetBalanceRatioRed(1.25);
    module->SetBalanceRatioGreen(0.75);
    module->SetBalanceRatioBlue(2.0);
    EXPECT_EQ(module->GetCurrentExposureTime_us(), 2500u);
    EXPECT_EQ(module->GetCurrentGainFactor(), 4.5);
    EXPECT_EQ(module->GetCurrentBalanceRatioRed(), 1.25);
    EXPECT_EQ(module->GetCurrentBalanceRatioGreen(), 0.75);
    EXPECT_EQ(module->GetCurrentBalanceRatioBlue(), 2.0);

    module->DeviceReset();
    EXPECT_EQ(module->GetCurrentExposureTime_us(), defaultExposure);
    EXPECT_EQ(module->GetCurrentGainFactor(), 1.0);
    EXPECT_EQ(module->GetCurrentBalanceRatioBlue(), 1.0);
}

} // namespace
} // namespace sim
