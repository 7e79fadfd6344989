#pragma once

#include <functional>
#include <memory>
#include <string>

#include "camera_mcu/abrm_device.h"
#include "camera_module/feature_value_texts.h"
#include "capture/camera_module_interface.h"
#include "tests/camera_device/call_recorder.h"
#include "tests/capture/neutral_camera_module.h"

namespace camera_device_testing {

// A camera module that records every call with its arguments as "module.X(...)"
// into a shared CallRecorder and answers from settable read-backs.
class RecordingCameraModule final : public testing_support::NeutralCameraModule {
public:
    explicit RecordingCameraModule(std::shared_ptr<CallRecorder> recorder) : recorder_(std::move(recorder)) {}

    // Read-backs.
    std::string firmwareVersion = "1.0.0";
    uint32_t currentExposureTime = 0;
    double currentGainFactor = 1.0;
    double currentBalanceRatioRed = 1.0;
    double currentBalanceRatioGreen = 1.0;
    double currentBalanceRatioBlue = 1.0;
    // Runs at the start of GetCurrentExposureTime_us; none when empty.
    std::function<void()> beforeExposureReadBack;
    // Makes the device that CreateAbrmDevice hands out; none when empty.
    std::function<std::unique_ptr<mcm::AbrmDevice>()> makeAbrmDevice;

    IModuleEvent *Listener() const { return listener_; }

    void Initialize() override { Record(Call("Initialize")); }
    std::unique_ptr<mcm::AbrmDevice> CreateAbrmDevice() override
    {
        Record(Call("CreateAbrmDevice"));
        return makeAbrmDevice ? makeAbrmDevice() : nullptr;
    }
    std::string GetMcuFirmwareVersion() override
    {
        Record(Call("GetMcuFirmwareVersion"));
        return firmwareVersion;
    }
    void SetWidth(uint32_t width) override { Record(Call("SetWidth") << width); }
    void SetHeight(uint32_t height) override { Record(Call("SetHeight") << height); }
    void SetOffsetX(uint32_t offsetX) override { Record(Call("SetOffsetX") << offsetX); }
    void SetOffsetY(uint32_t offsetY) override { Record(Call("SetOffsetY") << offsetY); }
    void SetPixelFormat(uint32_t pfncCode) override { Record(Call("SetPixelFormat") << HexText(pfncCode)); }
    void SetExposureAuto(bool on) override { Record(Call("SetExposureAuto") << on); }
    void SetExposureTime_us(uint32_t microseconds) override { Record(Call("SetExposureTime_us") << microseconds); }
    uint32_t GetCurrentExposureTime_us() override
    {
        if (beforeExposureReadBack)
            beforeExposureReadBack();
        Record(Call("GetCurrentExposureTime_us"));
        return currentExposureTime;
    }
    void SetGainAuto(bool on) override { Record(Call("SetGainAuto") << on); }
    void SetGainFactor(double factor) override { Record(Call("SetGainFactor") << factor); }
    double GetCurrentGainFactor() override
    {
        Record(Call("GetCurrentGainFactor"));
        return currentGainFactor;
    }
    void SetSharpness(double value) override { Record(Call("SetSharpness") << value); }
    void SetTestPattern(int32_t selector) override { Record(Call("SetTestPattern") << selector); }
    void SetAcquisitionFrameRate(double value) override { Record(Call("SetAcquisitionFrameRate") << value); }
    void SetAcquisitionFrameRateEnable(bool on) override { Record(Call("SetAcquisitionFrameRateEnable") << on); }
    void SetScalingEnable(bool on) override { Record(Call("SetScalingEnable") << on); }
    // Printed as float: the operation takes single precision.
    void SetScalingFactor(float factor) override { Record(Call("SetScalingFactor") << FloatText(factor)); }
    void SetAntiFlicker(LightFrequencyMode mode) override { Record(Call("SetAntiFlicker") << mode); }
    void SetBrightness(double value) override { Record(Call("SetBrightness") << value); }
    void SetContrast(double value) override { Record(Call("SetContrast") << value); }
    void SetGamma(double value) override { Record(Call("SetGamma") << value); }
    void SetColorSpace(ColorSpace space) override { Record(Call("SetColorSpace") << space); }
    void SetBalanceWhiteAuto(bool on) override { Record(Call("SetBalanceWhiteAuto") << on); }
    void SetBalanceRatioRed(double ratio) override { Record(Call("SetBalanceRatioRed") << ratio); }
    void SetBalanceRatioGreen(double ratio) override { Record(Call("SetBalanceRatioGreen") << ratio); }
    void SetBalanceRatioBlue(double ratio) override { Record(Call("SetBalanceRatioBlue") << ratio); }
    double GetCurrentBalanceRatioRed() override
    {
        Record(Call("GetCurrentBalanceRatioRed"));
        return currentBalanceRatioRed;
    }
    double GetCurrentBalanceRatioGreen() override
    {
        Record(Call("GetCurrentBalanceRatioGreen"));
        return currentBalanceRatioGreen;
    }
    double GetCurrentBalanceRatioBlue() override
    {
        Record(Call("GetCurrentBalanceRatioBlue"));
        return currentBalanceRatioBlue;
    }
    void SetAdaptiveToneMappingAuto(bool on) override { Record(Call("SetAdaptiveToneMappingAuto") << on); }
    void SetFlareRemovalAuto(bool on) override { Record(Call("SetFlareRemovalAuto") << on); }
    void SetVignettingCorrectionMode(bool on) override { Record(Call("SetVignettingCorrectionMode") << on); }
    void SetSaturation(double value) override { Record(Call("SetSaturation") << value); }
    // "module.ConfigureTrigger(FrameStart, true, Software 0, RisingEdge, 0)"
    void ConfigureTrigger(const TriggerConfiguration &configuration) override
    {
        Record(Call("ConfigureTrigger") << configuration.selector << configuration.enabled
                                        << Source(configuration.source) << configuration.activation
                                        << configuration.delay);
    }
    void ExecuteSoftwareTrigger(TriggerSelector selector) override
    {
        Record(Call("ExecuteSoftwareTrigger") << selector);
    }
    // "module.ConfigurePeriodicSignal(0, 1500, DigitalIoLine 0, RisingEdge)"
    void ConfigurePeriodicSignal(const PeriodicSignalConfiguration &configuration) override
    {
        Record(Call("ConfigurePeriodicSignal") << configuration.index << configuration.delay
                                               << Source(configuration.source) << configuration.activation);
    }
    void SetLightSourcePreset(LightSourcePreset preset) override { Record(Call("SetLightSourcePreset") << preset); }
    void AcquisitionStart() override { Record(Call("AcquisitionStart")); }
    void AcquisitionStop() override { Record(Call("AcquisitionStop")); }
    // Tells the listener after recording, as the real module does after the
    // microcontroller reset.
    void DeviceReset() override
    {
        Record(Call("DeviceReset"));
        if (listener_ != nullptr)
            listener_->OnDeviceReset();
    }
    void RegisterCallback(IModuleEvent *listener) override
    {
        Record(Call("RegisterCallback"));
        listener_ = listener;
    }
    void UnregisterCallback() override
    {
        Record(Call("UnregisterCallback"));
        listener_ = nullptr;
    }

private:
    static CallText Call(const char *operation) { return CallText("module", operation); }
    static std::string Source(const TriggerSourceIndex &source)
    {
        std::ostringstream text;
        text << source.first << " " << source.second;
        return text.str();
    }
    static std::string FloatText(float value)
    {
        std::ostringstream text;
        text << std::setprecision(9) << value;
        return text.str();
    }
    void Record(const CallText &call) { recorder_->Record(call.Operation(), call.Text()); }

    std::shared_ptr<CallRecorder> recorder_;
    IModuleEvent *listener_ = nullptr;
};

} // namespace camera_device_testing
