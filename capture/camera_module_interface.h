#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "capture/camera_module_types.h"
#include "capture/focus_feature_interface.h"
#include "capture/image_processing.h"

namespace mcm {
class AbrmDevice;
}

// A camera module: the camera's features, streaming control and image
// post-processing. Operations with a body here are optional: the body is
// what a module that does not support them answers.
class ICameraModule {
public:
    // Told of events of the camera module.
    class IModuleEvent {
    public:
        // Called at the end of DeviceReset, after the microcontroller reset.
        virtual void OnDeviceReset() = 0;
        virtual ~IModuleEvent() = default;
    };

    virtual ~ICameraModule() = default;

    virtual void Initialize() = 0;
    virtual std::unique_ptr<mcm::AbrmDevice> CreateAbrmDevice() = 0;
    virtual std::string GetMcuFirmwareVersion() = 0;
    virtual void SetWidth(uint32_t width) = 0;
    virtual void SetHeight(uint32_t height) = 0;
    virtual void SetOffsetX(uint32_t offsetX) = 0;
    virtual void SetOffsetY(uint32_t offsetY) = 0;
    virtual void SetPixelFormat(uint32_t pfncCode) = 0;
    virtual void SetExposureAuto(bool) {}
    virtual void SetExposureTime_us(uint32_t microseconds) = 0;
    virtual uint32_t GetCurrentExposureTime_us() { return 0; }
    virtual void SetGainAuto(bool) {}
    virtual void SetGainFactor(double factor) = 0;
    virtual double GetCurrentGainFactor() { return 1.0; }
    // Reserved slots without a meaning; they do nothing.
    virtual void SetReservedUnsigned(uint32_t) {}
    virtual void SetReservedFlag(bool) {}
    virtual void SetReservedFactor(double) {}
    virtual void SetSharpness(double) {}
    // Empty when the module has no processing of its own.
    virtual std::shared_ptr<IImageProcessing> GetImageProcessing() { return nullptr; }
    // Throws FeatureNotImplemented when the module has no focus feature.
    virtual IFocusFeature &GetFocusFeature() = 0;
    // The selector values are the module's own.
    virtual void SetTestPattern(int32_t selector) = 0;
    virtual void SetAcquisitionFrameRate(double) {}
    virtual void SetAcquisitionFrameRateEnable(bool) {}
    virtual void SetScalingEnable(bool) {}
    virtual void SetScalingFactor(float) {}
    virtual void SetAntiFlicker(LightFrequencyMode) {}
    virtual void SetBrightness(double) {}
    virtual void SetContrast(double) {}
    virtual void SetGamma(double) {}
    virtual void SetColorSpace(ColorSpace) {}
    virtual void SetBalanceWhiteAuto(bool) {}
    virtual void SetBalanceRatioRed(double) {}
    virtual void SetBalanceRatioGreen(double) {}
    virtual void SetBalanceRatioBlue(double) {}
    virtual double GetCurrentBalanceRatioRed() { return 0.0; }
    virtual double GetCurrentBalanceRatioGreen() { return 0.0; }
    virtual double GetCurrentBalanceRatioBlue() { return 0.0; }
    virtual void SetAdaptiveToneMappingAuto(bool) {}
    virtual void SetFlareRemovalAuto(bool) {}
    virtual void SetVignettingCorrectionMode(bool) {}
    virtual void SetSaturation(double) {}
    virtual void ConfigureTrigger(const TriggerConfiguration &) {}
    virtual void ExecuteSoftwareTrigger(TriggerSelector) {}
    virtual void ConfigurePeriodicSignal(const PeriodicSignalConfiguration &) {}
    virtual void SetLightSourcePreset(LightSourcePreset) {}
    virtual void AcquisitionStart() = 0;
    virtual void AcquisitionStop() = 0;
    virtual void DeviceReset() = 0;
    // The module keeps at most one listener: a new one replaces the old.
    virtual void RegisterCallback(IModuleEvent *listener) = 0;
    virtual void UnregisterCallback() = 0;
};
