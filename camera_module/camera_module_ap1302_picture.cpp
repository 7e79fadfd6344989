// Picture and correction features of the camera module: sharpness,
// brightness, contrast, saturation, gamma with colour space, the frame-rate
// limit, anti-flicker, adaptive tone mapping, flare removal and vignetting
// correction.

#include "camera_module/camera_module_ap1302.h"
#include "camera_module/camera_module_log.h"
#include "camera_module/feature_value_texts.h"
#include "isp_registers/isp_sensor.h"

namespace {

using camera_module_log::LoggerLevel;

// Full-scale factors from the features' ranges to the registers'.
constexpr double SharpnessScale = 7.99;
constexpr double ContrastScale = 5.0;
// PREVIEW_MAX_FPS while the frame-rate limit is off.
constexpr double UnlimitedFrameRate = 255.9;
constexpr std::int32_t FlickerModeOff = 0;
constexpr std::int32_t FlickerModeManual = 1;
constexpr std::int32_t FlickerModeAuto = 2;
constexpr std::int32_t FlareModeAuto = 15;
constexpr std::int32_t FlareModeOff = 0;

} // namespace

void CameraModuleAP1302::SetSharpness(double sharpness)
{
    log(LoggerLevel::Verbose, "SetSharpness", "(", sharpness, ")");
    const double value = sharpness * SharpnessScale;
    log(LoggerLevel::Verbose, "SetSharpness", ": SHARPEN_VALUE = ", value);
    isp_->set_SHARPEN_VALUE(value);
}

void CameraModuleAP1302::SetBrightness(double brightness)
{
    log(LoggerLevel::Verbose, "SetBrightness", "(", brightness, ")");
    log(LoggerLevel::Verbose, "SetBrightness", ": BRIGHTNESS = ", brightness);
    isp_->set_BRIGHTNESS(brightness);
}

void CameraModuleAP1302::SetContrast(double contrast)
{
    log(LoggerLevel::Verbose, "SetContrast", "(", contrast, ")");
    const double value = contrast * ContrastScale;
    log(LoggerLevel::Verbose, "SetContrast", ": CONTRAST = ", value);
    isp_->set_CONTRAST(value);
}

void CameraModuleAP1302::SetSaturation(double saturation)
{
    log(LoggerLevel::Verbose, "SetSaturation", "(", saturation, ")");
    isp_->set_SATURATION(saturation);
}

// The register form of a factor is its inverse; a factor GAMMA cannot hold
// is refused whatever the colour space, so a later switch to Off or the end
// of a test pattern can always write the kept factor.
void CameraModuleAP1302::SetGamma(double gamma)
{
    log(LoggerLevel::Verbose, "SetGamma", "(", gamma, ")");
    if (gamma != 0.0)
        isp_->check_GAMMA(1.0 / gamma);
    gamma_ = gamma;
    UpdateGammaReg();
}

void CameraModuleAP1302::SetColorSpace(ColorSpace space)
{
    log(LoggerLevel::Verbose, "SetColorSpace", "(", space, ")");
    colorSpace_ = space;
    UpdateGammaReg();
}

// sRGB has the ISP's own curve: GAMMA 0.0.
void CameraModuleAP1302::SetGammaReg()
{
    double value = 0.0;
    if (colorSpace_ == ColorSpace::Off) {
        if (gamma_ == 0.0) {
            log(LoggerLevel::Error, "SetGammaReg", ": Cannot set gamma factor 0.0");
            return;
        }
        value = 1.0 / gamma_;
    }
    log(LoggerLevel::Verbose, "SetGammaReg", ": ", value);
    isp_->set_GAMMA(value);
}

void CameraModuleAP1302::UpdateGammaReg()
{
    if (!testPatternActive_)
        SetGammaReg();
}

// A rate PREVIEW_MAX_FPS cannot hold is refused also while the limit is off,
// so enabling the limit can always write the kept rate.
void CameraModuleAP1302::SetAcquisitionFrameRate(double framesPerSecond)
{
    log(LoggerLevel::Verbose, "SetAcquisitionFrameRate", "(", framesPerSecond, ")");
    isp_->check_PREVIEW_MAX_FPS(framesPerSecond);
    frameRate_ = framesPerSecond;
    if (frameRateEnable_)
        isp_->set_PREVIEW_MAX_FPS(frameRate_);
}

void CameraModuleAP1302::SetAcquisitionFrameRateEnable(bool enable)
{
    log(LoggerLevel::Verbose, "SetAcquisitionFrameRateEnable", "(", enable ? 1 : 0, ")");
    frameRateEnable_ = enable;
    isp_->set_PREVIEW_MAX_FPS(enable ? frameRate_ : UnlimitedFrameRate);
}

// In the manual modes the frequency goes first; Off and Auto leave it.
void CameraModuleAP1302::SetAntiFlicker(LightFrequencyMode mode)
{
    log(LoggerLevel::Verbose, "SetAntiFlicker", "(", mode, ")");
    switch (mode) {
    case LightFrequencyMode::Off:
        isp_->set_Flick_ctrl_MODE(FlickerModeOff);
        return;
    case LightFrequencyMode::Auto:
        isp_->set_Flick_ctrl_MODE(FlickerModeAuto);
        return;
    case LightFrequencyMode::Manual_50Hz:
        isp_->set_Flick_ctrl_FREQ(50);
        isp_->set_Flick_ctrl_MODE(FlickerModeManual);
        return;
    case LightFrequencyMode::Manual_60Hz:
        isp_->set_Flick_ctrl_FREQ(60);
        isp_->set_Flick_ctrl_MODE(FlickerModeManual);
        return;
    }
}

void CameraModuleAP1302::SetAdaptiveToneMappingAuto(bool on)
{
    log(LoggerLevel::Verbose, "SetAdaptiveToneMappingAuto", " mode=", on ? 1 : 0);
    adaptiveToneMappingAuto_ = on;
    if (!testPatternActive_)
        WriteAdaptiveToneMapping();
}

void CameraModuleAP1302::WriteAdaptiveToneMapping()
{
    if (adaptiveToneMappingAuto_)
        EnableAdaptiveToneMapping();
    else
        DisableAdaptiveToneMapping();
}

void CameraModuleAP1302::EnableAdaptiveToneMapping()
{
    isp_->set_ATM_CTRL(AtmCtrlReferenceAuto);
}

void CameraModuleAP1302::DisableAdaptiveToneMapping()
{
    isp_->set_ATM_CTRL(0);
}

void CameraModuleAP1302::SetFlareRemovalAuto(bool on)
{
    log(LoggerLevel::Verbose, "SetFlareRemovalAuto", " mode=", on ? 1 : 0);
    isp_->set_Flare_ctrl_MODE(on ? FlareModeAuto : FlareModeOff);
}

// Each step is a read-modify-write of LSC_CTRL; switching off clears the
// mode fields and leaves bits 10 to 15 as they are.
void CameraModuleAP1302::SetVignettingCorrectionMode(bool on)
{
    log(LoggerLevel::Verbose, "SetVignettingCorrectionMode", " mode=", on ? 1 : 0);
    if (!on) {
        isp_->set_Lsc_ctrl_RB_MODE(0);
        isp_->set_Lsc_ctrl_RB_AUTO(0);
        isp_->set_Lsc_ctrl_G1G2_MODE(0);
        isp_->set_Lsc_ctrl_G1G2_AUTO(0);
        isp_->set_Lsc_ctrl_LUMA_MODE(0);
        return;
    }
    isp_->set_LSC_CTRL_bit10(true);
    isp_->set_LSC_CTRL_bit11(true);
    isp_->set_Lsc_ctrl_RB_MODE(2);
    isp_->set_Lsc_ctrl_RB_AUTO(3);
    isp_->set_Lsc_ctrl_G1G2_MODE(2);
    isp_->set_Lsc_ctrl_G1G2_AUTO(2);
    isp_->set_Lsc_ctrl_LUMA_MODE(2);
    isp_->set_LSC_CTRL_bit12(true);
    isp_->set_LSC_CTRL_bit13(true);
    isp_->set_LSC_CTRL_bit14(true);
    isp_->set_LSC_CTRL_bit15(true);
}
