// Exposure, gain and white balance of the camera module: the AE mode from
// the two automatic flags, the manual exposure time and gain, the AWB mode
// with the manual balance ratios, and the read-backs of what the ISP applies.

#include <stdexcept>
#include <string>

#include "camera_module/camera_module_ap1302.h"
#include "camera_module/camera_module_log.h"
#include "camera_module/feature_value_texts.h"
#include "isp_registers/isp_sensor.h"

namespace {

using camera_module_log::Hex;
using camera_module_log::LoggerLevel;

// The AWB mode of automatic white balance; mode 0 applies the manual ratios.
constexpr std::uint32_t AwbModeAuto = 15;
constexpr std::uint32_t AwbModeManual = 0;

std::uint32_t aeMode(bool exposureAuto, bool gainAuto)
{
    if (exposureAuto)
        return gainAuto ? 0xC : 0xA;
    return gainAuto ? 0x9 : 0x0;
}

std::uint32_t awbModeOf(LightSourcePreset preset)
{
    switch (preset) {
    case LightSourcePreset::None:
        return AwbModeManual;
    case LightSourcePreset::Auto:
        return AwbModeAuto;
    case LightSourcePreset::Horizon2500K:
        return 1;
    case LightSourcePreset::Tungsten2800K:
        return 2;
    case LightSourcePreset::CoolWhiteFluorescent4250K:
        return 3;
    case LightSourcePreset::Daylight5000K:
        return 4;
    case LightSourcePreset::Daylight6500K:
        return 5;
    case LightSourcePreset::Daylight7500K:
        return 6;
    }
    throw std::invalid_argument("SetLightSourcePreset: unknown light source preset " +
                                std::to_string(static_cast<std::uint32_t>(preset)));
}

} // namespace

void CameraModuleAP1302::SetAeCtrlMode()
{
    const std::uint32_t mode = aeMode(exposureAuto_, gainAuto_);
    log(LoggerLevel::Verbose, " ", "SetAeCtrlMode", " ExposureAuto=", exposureAuto_ ? 1 : 0,
        " GainAuto=", gainAuto_ ? 1 : 0, " => mode=0x", Hex{mode});
    isp_->set_Ae_ctrl_MODE(static_cast<std::int32_t>(mode));
}

void CameraModuleAP1302::SetExposureAuto(bool on)
{
    log(LoggerLevel::Verbose, "SetExposureAuto", "(", on ? 1 : 0, ")");
    exposureAuto_ = on;
    if (!testPatternActive_)
        SetAeCtrlMode();
}

void CameraModuleAP1302::SetGainAuto(bool on)
{
    log(LoggerLevel::Verbose, "SetGainAuto", "(", on ? 1 : 0, ")");
    gainAuto_ = on;
    if (!testPatternActive_)
        SetAeCtrlMode();
}

void CameraModuleAP1302::SetExposureTime_us(uint32_t microseconds)
{
    log(LoggerLevel::Verbose, "SetExposureTime_us", "(", microseconds, ")");
    isp_->set_REG_500C(microseconds);
}

uint32_t CameraModuleAP1302::GetCurrentExposureTime_us()
{
    const std::uint32_t microseconds = isp_->get_AE_EXP_TIME();
    log(LoggerLevel::Debug, "GetCurrentExposureTime_us", ": AE_EXP_TIME = ", microseconds);
    return microseconds;
}

void CameraModuleAP1302::SetGainFactor(double factor)
{
    log(LoggerLevel::Verbose, "SetGainFactor", "(", factor, ")");
    isp_->check_AE_MANUAL_GAIN(factor);
    gainFactor_ = factor;
    if (!testPatternActive_)
        isp_->set_AE_MANUAL_GAIN(gainFactor_);
}

double CameraModuleAP1302::GetCurrentGainFactor()
{
    const double factor = isp_->get_AE_GAIN();
    log(LoggerLevel::Debug, "GetCurrentGainFactor", ": AE_GAIN = ", factor);
    return factor;
}

// A ratio read back from the automatic white balance may lie beyond what the
// override gains hold: manual white balance keeps the nearest gain, so that
// the ISP is never left in manual mode with gains the switch did not write.
void CameraModuleAP1302::KeepWithinOverrideGains(const char *colour, double &ratio) const
{
    const double nearest = WhiteBalanceControl::NearestOverrideGain(ratio);
    if (nearest == ratio)
        return;
    log(LoggerLevel::Warning, "ApplyWhiteBalance", " ", colour, " ratio ", ratio,
        " lies outside the override gain range, applied as ", nearest);
    ratio = nearest;
}

void CameraModuleAP1302::ApplyWhiteBalance()
{
    if (whiteBalanceMode_ == AwbModeManual) {
        KeepWithinOverrideGains("red", balanceRatioRed_);
        KeepWithinOverrideGains("green", balanceRatioGreen_);
        KeepWithinOverrideGains("blue", balanceRatioBlue_);
    }
    whiteBalance_.SetMode(whiteBalanceMode_);
    if (whiteBalanceMode_ != AwbModeManual) {
        whiteBalance_.ResetOverrideGains();
        return;
    }
    whiteBalance_.SetOverrideGainRed(balanceRatioRed_);
    whiteBalance_.SetOverrideGainGreen(balanceRatioGreen_);
    whiteBalance_.SetOverrideGainBlue(balanceRatioBlue_);
}

bool CameraModuleAP1302::CanWriteBalanceRatios() const
{
    return whiteBalanceMode_ == AwbModeManual && !testPatternActive_;
}

bool CameraModuleAP1302::CanReadBalanceRatios() const
{
    return whiteBalanceMode_ != AwbModeManual && !testPatternActive_;
}

void CameraModuleAP1302::UpdateBalanceRatios()
{
    const BalanceRatios ratios = whiteBalance_.GetBalanceRatios();
    balanceRatioRed_ = ratios.red;
    balanceRatioGreen_ = ratios.green;
    balanceRatioBlue_ = ratios.blue;
}

void CameraModuleAP1302::SetBalanceWhiteAuto(bool on)
{
    log(LoggerLevel::Verbose, "SetBalanceWhiteAuto", " autoMode=", on ? 1 : 0);
    whiteBalanceMode_ = on ? AwbModeAuto : AwbModeManual;
    if (!testPatternActive_)
        ApplyWhiteBalance();
}

// A ratio the override gain refuses is refused in every mode, so a kept
// ratio can always be written when manual white balance returns.
void CameraModuleAP1302::SetBalanceRatio(const char *operation, double ratio, double &kept, OverrideGainCheck check,
                                         OverrideGainWrite write)
{
    log(LoggerLevel::Verbose, operation, " value=", ratio);
    (whiteBalance_.*check)(ratio);
    if (CanWriteBalanceRatios())
        (whiteBalance_.*write)(ratio);
    kept = ratio;
}

void CameraModuleAP1302::SetBalanceRatioRed(double ratio)
{
    SetBalanceRatio("SetBalanceRatioRed", ratio, balanceRatioRed_, &WhiteBalanceControl::CheckOverrideGainRed,
                    &WhiteBalanceControl::SetOverrideGainRed);
}

void CameraModuleAP1302::SetBalanceRatioGreen(double ratio)
{
    SetBalanceRatio("SetBalanceRatioGreen", ratio, balanceRatioGreen_, &WhiteBalanceControl::CheckOverrideGainGreen,
                    &WhiteBalanceControl::SetOverrideGainGreen);
}

void CameraModuleAP1302::SetBalanceRatioBlue(double ratio)
{
    SetBalanceRatio("SetBalanceRatioBlue", ratio, balanceRatioBlue_, &WhiteBalanceControl::CheckOverrideGainBlue,
                    &WhiteBalanceControl::SetOverrideGainBlue);
}

// Every one of the three read-backs refreshes all three kept ratios.
double CameraModuleAP1302::CurrentBalanceRatio(const char *text, const double &kept)
{
    if (CanReadBalanceRatios())
        UpdateBalanceRatios();
    log(LoggerLevel::Debug, text, kept);
    return kept;
}

double CameraModuleAP1302::GetCurrentBalanceRatioRed()
{
    return CurrentBalanceRatio("GetCurrentBalanceRatioRed last AWB measured red=", balanceRatioRed_);
}

double CameraModuleAP1302::GetCurrentBalanceRatioGreen()
{
    return CurrentBalanceRatio("GetCurrentBalanceRatioGreen last AWB measured green=", balanceRatioGreen_);
}

double CameraModuleAP1302::GetCurrentBalanceRatioBlue()
{
    return CurrentBalanceRatio("GetCurrentBalanceRatioBlue last AWB measured blue = ", balanceRatioBlue_);
}

void CameraModuleAP1302::SetLightSourcePreset(LightSourcePreset preset)
{
    log(LoggerLevel::Verbose, "SetLightSourcePreset", "(", preset, ")");
    whiteBalanceMode_ = awbModeOf(preset);
    if (!testPatternActive_)
        ApplyWhiteBalance();
}
