#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "camera_mcu/mcm_device.h"
#include "capture/camera_module_interface.h"
#include "capture/discovery/camera_module_factory.h"

namespace sim {

// The camera module of the simulated board's cameras until the real camera
// module (ISP firmware upload, ISP control) exists. It connects to the camera's
// microcontroller through the camera driver node, hands out its bootstrap
// block and firmware version, resets it, and otherwise accepts every setting
// without driving anything: read-backs answer the last value set. The images
// come from the simulated capture node alone.
class StandInCameraModule final : public ICameraModule {
public:
    // Connects to the microcontroller behind the camera driver node at
    // `cameraDevicePath`; throws std::runtime_error when it cannot.
    explicit StandInCameraModule(const std::string &cameraDevicePath);

    // Nothing to upload or configure.
    void Initialize() override {}
    std::unique_ptr<mcm::AbrmDevice> CreateAbrmDevice() override;
    std::string GetMcuFirmwareVersion() override;
    // The geometry and format reach the simulated capture node through the
    // stream grabber; the stand-in has nothing to set.
    void SetWidth(uint32_t) override {}
    void SetHeight(uint32_t) override {}
    void SetOffsetX(uint32_t) override {}
    void SetOffsetY(uint32_t) override {}
    void SetPixelFormat(uint32_t) override {}
    void SetExposureTime_us(uint32_t microseconds) override;
    uint32_t GetCurrentExposureTime_us() override;
    void SetGainFactor(double factor) override;
    double GetCurrentGainFactor() override;
    void SetBalanceRatioRed(double ratio) override;
    void SetBalanceRatioGreen(double ratio) override;
    void SetBalanceRatioBlue(double ratio) override;
    double GetCurrentBalanceRatioRed() override;
    double GetCurrentBalanceRatioGreen() override;
    double GetCurrentBalanceRatioBlue() override;
    // Throws FeatureNotImplemented: the simulated camera has no focus.
    IFocusFeature &GetFocusFeature() override;
    // The simulated capture node draws its own pattern and runs by itself.
    void SetTestPattern(int32_t) override {}
    void AcquisitionStart() override {}
    void AcquisitionStop() override {}
    // Resets the microcontroller, then tells the listener.
    void DeviceReset() override;
    void RegisterCallback(IModuleEvent *listener) override;
    void UnregisterCallback() override;

private:
    // The last values set, which the read-backs answer; a reset restores
    // these defaults.
    struct Settings {
        uint32_t exposureTime_us = 10000;
        double gainFactor = 1.0;
        double balanceRatioRed = 1.0;
        double balanceRatioGreen = 1.0;
        double balanceRatioBlue = 1.0;
    };

    template <typename Value>
    void Store(Value Settings::*field, Value value);
    template <typename Value>
    Value Load(Value Settings::*field) const;

    mcm::McmDevice microcontroller_;
    // Guards settings_ and listener_: the port's refresh thread reads back
    // while a consumer thread sets.
    mutable std::mutex mutex_;
    Settings settings_;
    IModuleEvent *listener_ = nullptr;
};

// Makes and initialises a StandInCameraModule for a camera device path.
GenTLProducer::CameraModuleFactory StandInCameraModuleFactory();

} // namespace sim
