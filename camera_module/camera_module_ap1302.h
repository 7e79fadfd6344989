#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "camera_mcu/camera_driver.h"
#include "camera_mcu/mcm_device.h"
#include "camera_module/ap1302_image_processing.h"
#include "camera_module/camera_module_hooks.h"
#include "camera_module/camera_module_log.h"
#include "camera_module/focus_feature.h"
#include "camera_module/isp_stall_control.h"
#include "camera_module/wait_clock.h"
#include "camera_module/white_balance_control.h"
#include "capture/camera_module_interface.h"

class IspSensor;

// The camera module of the supported camera: an AP1302 ISP, reached over the
// camera microcontroller's I2C bus, with the image sensor behind it. It owns
// the ISP's register access, uploads the ISP's firmware and brings the ISP
// into its start state, starts and stops the ISP's output, and holds the
// feature objects and the frame post-processing.
//
// No lock and no thread of its own: its callers serialise every call.
class CameraModuleAP1302 final : public ICameraModule, private camera_module_log::DeviceLogging {
public:
    // Creates the ISP's bus device on the microcontroller (std::runtime_error
    // when it has no I2C bus) and the features; touches no ISP register.
    // `clock` times the module's waits and must outlive it.
    CameraModuleAP1302(std::shared_ptr<mcm::McmDevice> device, const mcm::CsiConfiguration &csi,
                       const CameraModuleOptions &options, WaitClock &clock = systemWaitClock());
    ~CameraModuleAP1302() override;
    CameraModuleAP1302(const CameraModuleAP1302 &) = delete;
    CameraModuleAP1302 &operator=(const CameraModuleAP1302 &) = delete;

    // Uploads the ISP firmware unless the ISP runs it already, then brings
    // the ISP into its start state, stalled. A cold ISP is refused when the
    // embedded image is the synthetic one and the options keep it back.
    void Initialize() override;
    std::unique_ptr<mcm::AbrmDevice> CreateAbrmDevice() override;
    std::string GetMcuFirmwareVersion() override;

    // Image geometry and pixel format of the ISP's output.
    // The image size; the caller applies the scaling factor and the offsets
    // again after a change, the crop window is not rewritten here.
    void SetWidth(uint32_t width) override;
    void SetHeight(uint32_t height) override;
    // The crop window, written in one ATOMIC bracket. A crop window outside
    // the ISP's range is refused (std::range_error) before anything is
    // written or stored; an ISP that does not take the previous change
    // within 10.1 s fails the call (std::runtime_error).
    void SetOffsetX(uint32_t offsetX) override;
    void SetOffsetY(uint32_t offsetY) override;
    void SetScalingFactor(float factor) override;
    // std::invalid_argument for a PFNC code the ISP cannot output.
    void SetPixelFormat(uint32_t pfncCode) override;

    // The same object on every call; it may outlive the module.
    std::shared_ptr<IImageProcessing> GetImageProcessing() override;
    // FeatureNotImplemented when the module was built without a focus feature.
    IFocusFeature &GetFocusFeature() override;

    void ConfigureTrigger(const TriggerConfiguration &configuration) override;
    void ExecuteSoftwareTrigger(TriggerSelector selector) override;
    void ConfigurePeriodicSignal(const PeriodicSignalConfiguration &configuration) override;

    // Tells the acquisition observers, then un-stalls the ISP.
    void AcquisitionStart() override;
    // Stalls the ISP, then tells the acquisition observers.
    void AcquisitionStop() override;

    // Resets the camera microcontroller, then tells the listener.
    void DeviceReset() override;
    void RegisterCallback(IModuleEvent *listener) override;
    void UnregisterCallback() override;

private:
    void CollectFeatures();
    void CheckAdaptiveToneMappingRegister();
    void IspInitialize();
    void ForceStallMode();
    void LogCsiConfiguration();
    void WriteStartupRegisters();
    void CheckSensorSize();
    void SetStreaming(bool on);

    // Image geometry and pixel format.
    // One axis of the crop window, as fractions of the sensor size.
    struct CropAxis {
        double start;
        double end;
    };
    class AtomicUpdate;
    // Computed and checked against the registers' range; writes nothing.
    CropAxis CropAxisX(uint32_t size, uint32_t offset, float scale) const;
    CropAxis CropAxisY(uint32_t size, uint32_t offset, float scale) const;
    void SetRoiX(const CropAxis &axis);
    void SetRoiY(const CropAxis &axis);
    double LineTimeFor(float scale);
    void NotifyRoiObservers();
    void WaitForRecordedDataWritten();
    void BeginAtomicUpdate();
    void EndAtomicUpdate();

    std::shared_ptr<mcm::McmDevice> mcmDevice_;
    // Its accessors are called in this module's sources only.
    std::unique_ptr<IspSensor> isp_;
    WhiteBalanceControl whiteBalance_;
    std::shared_ptr<AP1302ImageProcessing> imageProcessing_;
    // The sensor size the ISP is expected to report; the start-up sets it.
    uint32_t sensorWidth_ = 0;
    uint32_t sensorHeight_ = 0;
    // The module has un-stalled the ISP for an acquisition.
    bool acquisitionActive_ = false;
    std::unique_ptr<ITriggerFeature> triggerFeature_;
    // Only when the options ask for it.
    std::unique_ptr<FocusFeature> focusFeature_;
    mcm::CsiConfiguration csiConfiguration_;
    SyntheticImageUpload syntheticImageUpload_;
    IModuleEvent *moduleEvent_ = nullptr;
    WaitClock &clock_;
    IspStallControl stallControl_;
    // Not owning: the feature objects above, in the order trigger, focus.
    std::vector<IAP1302CameraFeature *> features_;
    std::vector<IAcquisitionObserver *> acquisitionObservers_;
    std::vector<ITestPatternObserver *> testPatternObservers_;
    std::vector<IRoiObserver *> roiObservers_;

    // Image geometry: the image size and its offset on the sensor in
    // pixels, and the sensor pixels per image pixel.
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t offsetX_ = 0;
    uint32_t offsetY_ = 0;
    float scalingFactor_ = 1.0f;

    // ---- Image features: exposure and gain, white balance, picture and
    // ---- correction features, test pattern.
    //
    // Each setting is kept in a member and written to the ISP from it. A
    // value whose register form the ISP would refuse is refused (logged and
    // thrown as std::range_error) before it is stored, so the members always
    // hold values that can be written again. While a test pattern is on, the
    // exposure and gain modes, the gain, the white balance, gamma, colour
    // space and tone mapping are only stored; they are written when the
    // pattern is switched off.
public:
    void SetExposureAuto(bool on) override;
    // Written in every state; not kept.
    void SetExposureTime_us(uint32_t microseconds) override;
    uint32_t GetCurrentExposureTime_us() override;
    void SetGainAuto(bool on) override;
    void SetGainFactor(double factor) override;
    double GetCurrentGainFactor() override;

    void SetBalanceWhiteAuto(bool on) override;
    // Written only in manual white balance; otherwise kept for later.
    void SetBalanceRatioRed(double ratio) override;
    void SetBalanceRatioGreen(double ratio) override;
    void SetBalanceRatioBlue(double ratio) override;
    // In an automatic mode, the ratios the ISP applies now; otherwise the
    // kept ratios, without bus traffic.
    double GetCurrentBalanceRatioRed() override;
    double GetCurrentBalanceRatioGreen() override;
    double GetCurrentBalanceRatioBlue() override;
    // std::invalid_argument for a preset outside the enumeration.
    void SetLightSourcePreset(LightSourcePreset preset) override;

    void SetSharpness(double sharpness) override;
    void SetBrightness(double brightness) override;
    void SetContrast(double contrast) override;
    void SetSaturation(double saturation) override;
    // A factor of 0.0 is kept but never written: it means "not set".
    void SetGamma(double gamma) override;
    void SetColorSpace(ColorSpace space) override;
    // A mode outside the enumeration does nothing.
    void SetAntiFlicker(LightFrequencyMode mode) override;
    void SetAcquisitionFrameRate(double framesPerSecond) override;
    void SetAcquisitionFrameRateEnable(bool enable) override;
    void SetAdaptiveToneMappingAuto(bool on) override;
    void SetFlareRemovalAuto(bool on) override;
    void SetVignettingCorrectionMode(bool on) override;

    // 1 to 10 select a pattern, 0 switches it off and restores the ISP's
    // settings; anything else is logged and ignored.
    void SetTestPattern(int32_t selector) override;

private:
    // The registers a test pattern overrides, as they were before it.
    struct TestPatternSavedRegs {
        uint32_t sensorSelect;
        uint32_t previewSensorMode;
        uint32_t awbCtrl;
        uint32_t awbCalibNcc;
        double awbManualQx;
        double awbManualQy;
    };
    using OverrideGainCheck = void (WhiteBalanceControl::*)(double) const;
    using OverrideGainWrite = void (WhiteBalanceControl::*)(double);

    // What ATM_CTRL holds with automatic adaptive tone mapping.
    static constexpr uint16_t AtmCtrlReferenceAuto = 0x043F;

    void SetAeCtrlMode();
    void ApplyWhiteBalance();
    // Brings a kept ratio to the nearest gain the override gains hold.
    void KeepWithinOverrideGains(const char *colour, double &ratio) const;
    bool CanWriteBalanceRatios() const;
    bool CanReadBalanceRatios() const;
    void UpdateBalanceRatios();
    void SetBalanceRatio(const char *operation, double ratio, double &kept, OverrideGainCheck check,
                         OverrideGainWrite write);
    double CurrentBalanceRatio(const char *text, const double &kept);
    void SetGammaReg();
    void UpdateGammaReg();
    void WriteAdaptiveToneMapping();
    void EnableAdaptiveToneMapping();
    void DisableAdaptiveToneMapping();
    void WriteTestPattern(uint32_t pattern, uint32_t tpMode);
    void SaveTestPatternSavedRegs();
    // Runs every step even when one fails and rethrows the first failure;
    // the pattern counts as on until every step succeeded.
    void RestoreTestPatternSavedRegs();
    void LogRestoreFailure(const std::exception_ptr &failure) noexcept;

    bool exposureAuto_ = true;
    bool gainAuto_ = true;
    double gainFactor_ = 1.0;
    bool frameRateEnable_ = false;
    double frameRate_ = 255.9;
    bool adaptiveToneMappingAuto_ = true;
    // 0.0 until SetGamma gives a factor.
    double gamma_ = 0.0;
    ColorSpace colorSpace_ = ColorSpace::Off;
    double balanceRatioRed_ = 1.0;
    double balanceRatioGreen_ = 1.0;
    double balanceRatioBlue_ = 1.0;
    // The AWB mode field: 0 manual ratios, 15 automatic, 1 to 6 presets.
    uint32_t whiteBalanceMode_ = 15;
    // A pattern is on and testPatternSavedRegs_ holds what to restore.
    bool testPatternActive_ = false;
    TestPatternSavedRegs testPatternSavedRegs_{};
};
