// The test pattern of the camera module: the ISP's pattern generator in
// place of the sensor, with the ISP settings that would colour the pattern
// held neutral, and everything put back when the pattern is switched off.

#include <exception>
#include <string>

#include "camera_module/camera_module_ap1302.h"
#include "camera_module/camera_module_log.h"
#include "isp_registers/isp_sensor.h"

namespace {

using camera_module_log::LoggerLevel;

// TP_MODE of each pattern; 0 is no pattern.
constexpr std::uint32_t TpModeOfPattern[] = {0, 1, 1, 3, 4, 10, 2, 5, 6, 7, 8};
constexpr std::uint32_t LastPattern = 10;
// Patterns 1 and 2 are plain fields of these colours.
constexpr std::uint32_t BlackPattern = 1;
constexpr std::uint32_t WhitePattern = 2;
constexpr std::int32_t Black = 0;
constexpr std::int32_t White = 0xFFFF;

// What the pattern needs from the ISP: manual AE at unity gain, a fixed AWB
// setting, a linear curve, no override gains and no tone mapping.
constexpr std::int32_t AeModeManual = 0;
constexpr double UnityGain = 1.0;
constexpr std::int32_t AwbCtrlFixed = 0;
constexpr std::int32_t AwbCalibNccFixed = 0;
constexpr double AwbManualQyFixed = 5.0;
constexpr double AwbManualQxFixed = 0.0;
constexpr double LinearGamma = 1.0;
// The pattern generator in place of the sensor.
constexpr std::int32_t PatternSensor = 0;
constexpr std::int32_t PatternSensorMode = 0;

const char *asWord(bool value)
{
    return value ? "true" : "false";
}

// Runs steps one after another: a failing step does not keep the later ones
// from running, and the first failure is kept for the caller.
class StepRunner {
public:
    template <typename Step>
    void run(Step &&step)
    {
        try {
            step();
        } catch (...) {
            if (!firstFailure_)
                firstFailure_ = std::current_exception();
        }
    }
    bool failed() const { return static_cast<bool>(firstFailure_); }
    void rethrowFirstFailure() const
    {
        if (firstFailure_)
            std::rethrow_exception(firstFailure_);
    }

private:
    std::exception_ptr firstFailure_;
};

std::string describe(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

void CameraModuleAP1302::SetTestPattern(int32_t selector)
{
    // The camera device's selector is unsigned; so is its log.
    const auto pattern = static_cast<std::uint32_t>(selector);
    log(LoggerLevel::Verbose, "SetTestPattern", "(", pattern, ")");
    if (pattern == 0) {
        RestoreTestPatternSavedRegs();
        return;
    }
    if (pattern > LastPattern) {
        log(LoggerLevel::Error, "SetTestPattern", ": ", "invalid test pattern selected: ", pattern);
        return;
    }
    SaveTestPatternSavedRegs();
    WriteTestPattern(pattern, TpModeOfPattern[pattern]);
}

void CameraModuleAP1302::WriteTestPattern(uint32_t pattern, uint32_t tpMode)
{
    isp_->set_Ae_ctrl_MODE(AeModeManual);
    isp_->set_AE_MANUAL_GAIN(UnityGain);
    isp_->set_AWB_CTRL(AwbCtrlFixed);
    isp_->set_AWB_CALIB_NCC(AwbCalibNccFixed);
    isp_->set_AWB_MANUAL_QY(AwbManualQyFixed);
    isp_->set_AWB_MANUAL_QX(AwbManualQxFixed);
    isp_->set_GAMMA(LinearGamma);
    whiteBalance_.ResetOverrideGains();
    DisableAdaptiveToneMapping();
    isp_->set_Sensor_select_TP_MODE(static_cast<std::int32_t>(tpMode));
    if (pattern == BlackPattern || pattern == WhitePattern) {
        const std::int32_t colour = pattern == BlackPattern ? Black : White;
        isp_->set_TP_R_COLOR(colour);
        isp_->set_TP_GR_COLOR(colour);
        isp_->set_TP_GB_COLOR(colour);
        isp_->set_TP_B_COLOR(colour);
    }
    isp_->set_Sensor_select_SENSOR(PatternSensor);
    isp_->set_PREVIEW_SENSOR_MODE(PatternSensorMode);
}

// Only before the first pattern: a pattern replacing another keeps what was
// saved before the first.
void CameraModuleAP1302::SaveTestPatternSavedRegs()
{
    log(LoggerLevel::Verbose, "SaveTestPatternSavedRegs", "()", " valid=", asWord(testPatternActive_));
    if (testPatternActive_)
        return;
    TestPatternSavedRegs saved{};
    saved.sensorSelect = isp_->get_Sensor_select_SENSOR();
    saved.previewSensorMode = isp_->get_PREVIEW_SENSOR_MODE();
    saved.awbCtrl = isp_->get_AWB_CTRL();
    saved.awbCalibNcc = isp_->get_AWB_CALIB_NCC();
    saved.awbManualQx = isp_->get_AWB_MANUAL_QX();
    saved.awbManualQy = isp_->get_AWB_MANUAL_QY();
    testPatternSavedRegs_ = saved;
    for (ITestPatternObserver *observer : testPatternObservers_)
        observer->PrepareBeforeTestPattern();
    testPatternActive_ = true;
}

// The saved registers go back first, then the module's own settings are
// written as they would be with no pattern on. The observers are told once
// all of it is written; until then the pattern counts as on, so switching
// it off again retries the whole restore.
void CameraModuleAP1302::RestoreTestPatternSavedRegs()
{
    log(LoggerLevel::Verbose, "RestoreTestPatternSavedRegs", "()", " valid=", asWord(testPatternActive_));
    if (!testPatternActive_)
        return;
    const TestPatternSavedRegs &saved = testPatternSavedRegs_;
    StepRunner steps;
    steps.run([&] { isp_->set_Sensor_select_SENSOR(static_cast<std::int32_t>(saved.sensorSelect)); });
    steps.run([&] { isp_->set_PREVIEW_SENSOR_MODE(static_cast<std::int32_t>(saved.previewSensorMode)); });
    steps.run([&] { isp_->set_AWB_CTRL(static_cast<std::int32_t>(saved.awbCtrl)); });
    steps.run([&] { isp_->set_AWB_CALIB_NCC(static_cast<std::int32_t>(saved.awbCalibNcc)); });
    steps.run([&] { isp_->set_AWB_MANUAL_QX(saved.awbManualQx); });
    steps.run([&] { isp_->set_AWB_MANUAL_QY(saved.awbManualQy); });
    testPatternActive_ = false;
    steps.run([&] { SetGammaReg(); });
    steps.run([&] { SetAeCtrlMode(); });
    steps.run([&] { isp_->set_AE_MANUAL_GAIN(gainFactor_); });
    steps.run([&] { ApplyWhiteBalance(); });
    steps.run([&] { SetAdaptiveToneMappingAuto(adaptiveToneMappingAuto_); });
    if (!steps.failed())
        for (ITestPatternObserver *observer : testPatternObservers_)
            steps.run([&] { observer->RestoreAfterTestPattern(); });
    testPatternActive_ = steps.failed();
    steps.rethrowFirstFailure();
}

void CameraModuleAP1302::LogRestoreFailure(const std::exception_ptr &failure) noexcept
{
    try {
        log(LoggerLevel::Error, "~CameraModuleAP1302", ": switching the test pattern off failed: ", describe(failure));
    } catch (...) {
        // Nothing is left to tell it to.
    }
}
