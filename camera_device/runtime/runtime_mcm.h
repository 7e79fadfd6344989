#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "camera_device/runtime/device_reset.h"
#include "capture/camera_module_interface.h"
#include "capture/discovery/camera.h"
#include "capture/pipeline_agent_interface.h"
#include "capture/stream_grabber_interface.h"

class ICtrlRegisterHandler;

// The open camera as the emulated registers see it. Each adapter turns one
// register value into calls of the camera module and the stream grabber,
// both looked up through the camera at the moment of the call. Nothing is
// caught: exceptions of the module and the grabber leave the adapter.
//
// Where an adapter calls both, a failure of the second call gives the first
// one back the value both last accepted, so the grabber and the ISP never
// disagree on the image geometry or pixel format.
//
// Every call runs under the remote-device port's mutex; the facade has no
// lock of its own.
class RuntimeMCM {
public:
    // Reads the firmware version from the microcontroller and the capture
    // device path from the grabber; their exceptions leave the constructor.
    RuntimeMCM(GenTLProducer::Camera *camera, ICtrlRegisterHandler *handler);
    // As above with a given pipeline agent in place of the one built over
    // the camera's pipeline handler.
    RuntimeMCM(GenTLProducer::Camera *camera, ICtrlRegisterHandler *handler,
               std::unique_ptr<IPipelineAgent> pipelineAgent);
    ~RuntimeMCM();
    RuntimeMCM(const RuntimeMCM &) = delete;
    RuntimeMCM &operator=(const RuntimeMCM &) = delete;

    // Resets the camera microcontroller through the camera module.
    class DeviceReset final : public IDeviceReset {
    public:
        explicit DeviceReset(ICameraModule *module) : module_(module) {}
        void Reset() override;

    private:
        ICameraModule *module_;
    };

    ICameraModule *GetCameraModule() const;
    ICtrlRegisterHandler *GetCtrlRegisterHandler() const { return handler_; }
    IDeviceReset *GetDeviceReset() { return &deviceReset_; }
    const std::string &GetMcuFirmwareVersion() const { return mcuFirmwareVersion_; }
    const std::string &GetDevicePath() const { return devicePath_; }
    IPipelineAgent *GetPipelineAgent() const { return pipelineAgent_.get(); }

    void SetPayloadSize(uint32_t bytes);
    void SetPixelFormat(uint32_t pfncCode);
    void SetWidth(uint32_t width);
    void SetHeight(uint32_t height);
    void SetOffsetX(uint32_t offsetX);
    void SetOffsetY(uint32_t offsetY);

    void SetExposureAuto(uint32_t mode);
    void SetExposureTime_us(uint32_t microseconds);
    uint32_t GetCurrentExposureTime_us();
    void SetGainAuto(uint32_t mode);
    void SetGainFactor(float factor);
    float GetCurrentGainFactor();
    void SetTestPattern(uint32_t pattern);
    void SetAcquisitionFrameRate(float framesPerSecond);
    void SetAcquisitionFrameRateEnable(bool enable);
    void SetSharpness(float sharpness);
    void SetScalingFactor(float factor);
    // 0, 1 and 2 pass unchanged; every other value is 3.
    void SetAntiFlicker(uint32_t mode);
    void SetBrightness(float brightness);
    void SetContrast(float contrast);
    void SetGamma(float gamma);
    void SetColorSpace(uint32_t colorSpace);
    void SetBalanceWhiteAuto(uint32_t mode);
    void SetBalanceRatioRed(float ratio);
    void SetBalanceRatioGreen(float ratio);
    void SetBalanceRatioBlue(float ratio);
    float GetCurrentBalanceRatioRed();
    float GetCurrentBalanceRatioGreen();
    float GetCurrentBalanceRatioBlue();
    void SetAdaptiveToneMappingAuto(uint32_t mode);
    void SetFlareRemovalAuto(uint32_t mode);
    void SetVignettingCorrectionMode(uint32_t mode);
    // 0 to 6 pass unchanged; every other value is 7.
    void SetLightSourcePreset(uint32_t preset);
    void SetSaturation(double saturation);

    // `mode` 1 is TriggerMode On; `source` is the TriggerSource register
    // value (0 Software, 1 Line1, 2 PeriodicSignal1); delay in microseconds.
    void ConfigureTrigger(uint32_t selector, uint32_t mode, uint32_t source, uint32_t activation, float delay);
    void ExecuteSoftwareTrigger(uint32_t selector);
    // The source is not forwarded: the periodic signal always runs from the
    // first internal source. Delay in nanoseconds.
    void ConfigurePeriodicSignal(uint32_t index, uint32_t source, uint32_t activation, float delayNanoseconds);

private:
    IStreamGrabber &Grabber() const;
    ICameraModule &Module() const;
    template <typename First, typename Second>
    void CommitToBoth(std::optional<uint32_t> &committed, uint32_t value, const char *setting, First first,
                      Second second);

    ICtrlRegisterHandler *handler_;
    GenTLProducer::Camera *camera_;
    std::unique_ptr<IPipelineAgent> pipelineAgent_;
    std::string mcuFirmwareVersion_;
    std::string devicePath_;
    DeviceReset deviceReset_;

    // The last values that both the grabber and the module accepted.
    std::optional<uint32_t> committedPixelFormat_;
    std::optional<uint32_t> committedWidth_;
    std::optional<uint32_t> committedHeight_;
    std::optional<uint32_t> committedOffsetX_;
    std::optional<uint32_t> committedOffsetY_;
};
