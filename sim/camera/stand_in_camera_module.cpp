/*
 * Connects to the camera's microcontroller through a bridge over the camera driver at a device
 * path. Bootstrap block, firmware version and reset calls go to that microcontroller, and the
 * other settings are kept in one struct under mutex_, so each getter answers the last value its
 * setter stored. The factory builds and initialises a module for each path.
 */
#include "sim/camera/stand_in_camera_module.h"

#include "camera_mcu/abrm_device.h"
#include "camera_mcu/camera_driver.h"
#include "camera_mcu/veltra_camera_driver_bridge.h"
#include "capture/feature_not_implemented.h"

namespace sim {
namespace {

std::shared_ptr<mcm::IMcmBridge> OpenBridge(const std::string &cameraDevicePath)
{
    // Wraps a camera driver for the path in the bridge that McmDevice is built from.
    return std::make_shared<mcm::VeltraCameraDriverBridge>(std::make_shared<mcm::CameraDriver>(cameraDevicePath));
}

} // namespace

StandInCameraModule::StandInCameraModule(const std::string &cameraDevicePath)
    : microcontroller_(OpenBridge(cameraDevicePath))
{
}

template <typename Value>
void StandInCameraModule::Store(Value Settings::*field, Value value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.*field = value;
}

template <typename Value>
Value StandInCameraModule::Load(Value Settings::*field) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.*field;
}

std::unique_ptr<mcm::AbrmDevice> StandInCameraModule::CreateAbrmDevice()
{
    return microcontroller_.createAbrmDevice();
}

std::string StandInCameraModule::GetMcuFirmwareVersion()
{
    return microcontroller_.getFirmwareVersion();
}

void StandInCameraModule::SetExposureTime_us(uint32_t microseconds)
{
    Store(&Settings::exposureTime_us, microseconds);
}

uint32_t StandInCameraModule::GetCurrentExposureTime_us()
{
    return Load(&Settings::exposureTime_us);
}

void StandInCameraModule::SetGainFactor(double factor)
{
    Store(&Settings::gainFactor, factor);
}

double StandInCameraModule::GetCurrentGainFactor()
{
    return Load(&Settings::gainFactor);
}

void StandInCameraModule::SetBalanceRatioRed(double ratio)
{
    Store(&Settings::balanceRatioRed, ratio);
}

void StandInCameraModule::SetBalanceRatioGreen(double ratio)
{
    Store(&Settings::balanceRatioGreen, ratio);
}

void StandInCameraModule::SetBalanceRatioBlue(double ratio)
{
    Store(&Settings::balanceRatioBlue, ratio);
}

double StandInCameraModule::GetCurrentBalanceRatioRed()
{
    return Load(&Settings::balanceRatioRed);
}

double StandInCameraModule::GetCurrentBalanceRatioGreen()
{
    return Load(&Settings::balanceRatioGreen);
}

double StandInCameraModule::GetCurrentBalanceRatioBlue()
{
    return Load(&Settings::balanceRatioBlue);
}

IFocusFeature &StandInCameraModule::GetFocusFeature()
{
    // Every call throws, so no reference is ever returned.
    throw FeatureNotImplemented("The simulated camera has no focus feature");
}

void StandInCameraModule::DeviceReset()
{
    // The microcontroller is reset before the settings return to their defaults and before the
    // listener hears of it.
    microcontroller_.reset();
    IModuleEvent *listener = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        settings_ = Settings{};
        // The listener is copied under the lock and called after it is released, so a callback
        // that calls back into this module does not block on the non-recursive mutex.
        listener = listener_;
    }
    if (listener != nullptr)
        listener->OnDeviceReset();
}

void StandInCameraModule::RegisterCallback(IModuleEvent *listener)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces any earlier listener; only one is held, and the pointer is not owned.
    listener_ = listener;
}

void StandInCameraModule::UnregisterCallback()
{
    std::lock_guard<std::mutex> lock(mutex_);
    listener_ = nullptr;
}

GenTLProducer::CameraModuleFactory StandInCameraModuleFactory()
{
    // The platform quirks are ignored, and Initialize runs before the module is handed out as an
    // ICameraModule.
    return [](const std::string &cameraDevicePath, PlatformPipelineQuirks) {
        auto module = std::make_unique<StandInCameraModule>(cameraDevicePath);
        module->Initialize();
        return std::unique_ptr<ICameraModule>(std::move(module));
    };
}

} // namespace sim
