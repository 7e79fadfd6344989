#include "camera_device/runtime/runtime_mcm.h"

#include <exception>
#include <stdexcept>

#include "logging/device_log.h"
#include "capture/pipeline_agent.h"

namespace {

bool IsOn(uint32_t value)
{
    return value != 0;
}

LightFrequencyMode ToLightFrequencyMode(uint32_t mode)
{
    return mode <= 2 ? static_cast<LightFrequencyMode>(mode) : LightFrequencyMode::Manual_60Hz;
}

LightSourcePreset ToLightSourcePreset(uint32_t preset)
{
    return preset <= 6 ? static_cast<LightSourcePreset>(preset) : LightSourcePreset::Daylight7500K;
}

// The TriggerSource register's entries differ from the module's source kinds.
TriggerSource ToTriggerSource(uint32_t registerValue)
{
    constexpr uint32_t SoftwareEntry = 0;
    constexpr uint32_t PeriodicSignalEntry = 2;
    switch (registerValue) {
    case SoftwareEntry:
        return TriggerSource::Software;
    case PeriodicSignalEntry:
        return TriggerSource::PeriodicSignal;
    default:
        return TriggerSource::DigitalIoLine;
    }
}

std::unique_ptr<IPipelineAgent> MakePipelineAgent(GenTLProducer::Camera *camera)
{
    const CameraDeviceDescription &description = camera->GetDescription();
    return std::make_unique<PipelineAgent>(camera->GetHandler().get(), description.captureDevicePath,
                                           description.cameraDevicePath);
}

} // namespace

RuntimeMCM::RuntimeMCM(GenTLProducer::Camera *camera, ICtrlRegisterHandler *handler)
    : RuntimeMCM(camera, handler, MakePipelineAgent(camera))
{
}

RuntimeMCM::RuntimeMCM(GenTLProducer::Camera *camera, ICtrlRegisterHandler *handler,
                       std::unique_ptr<IPipelineAgent> pipelineAgent)
    : handler_(handler), camera_(camera), pipelineAgent_(std::move(pipelineAgent)),
      mcuFirmwareVersion_(Module().GetMcuFirmwareVersion()), devicePath_(Grabber().GetDevicePath()),
      deviceReset_(&Module())
{
}

RuntimeMCM::~RuntimeMCM() = default;

void RuntimeMCM::DeviceReset::Reset()
{
    module_->DeviceReset();
}

ICameraModule *RuntimeMCM::GetCameraModule() const
{
    return camera_->GetCameraModule();
}

ICameraModule &RuntimeMCM::Module() const
{
    ICameraModule *module = camera_->GetCameraModule();
    if (module == nullptr)
        throw std::runtime_error("The camera " + camera_->GetDescription().cameraDevicePath + " is not open");
    return *module;
}

IStreamGrabber &RuntimeMCM::Grabber() const
{
    IStreamGrabber *grabber = camera_->GetStreamGrabber();
    if (grabber == nullptr)
        throw std::runtime_error("The camera " + camera_->GetDescription().cameraDevicePath + " has no stream grabber");
    return *grabber;
}

// `first(value)`, then `second(value)`. When `second` throws, `first` gets the
// last value that both accepted (when there is one) and the exception goes on;
// a failure of that restore is logged, and the original exception still wins.
template <typename First, typename Second>
void RuntimeMCM::CommitToBoth(std::optional<uint32_t> &committed, uint32_t value, const char *setting, First first,
                              Second second)
{
    first(value);
    try {
        second(value);
    } catch (...) {
        if (committed) {
            try {
                first(*committed);
            } catch (const std::exception &error) {
                const GenTLProducer::DeviceLog log(GenTLProducer::CoreLogger, devicePath_);
                log(GenTLProducer::LogLevel::Error, [&](std::ostream &out) {
                    out << "Could not restore " << setting << " " << *committed << ": " << error.what();
                });
            }
        }
        throw;
    }
    committed = value;
}

void RuntimeMCM::SetPayloadSize(uint32_t bytes)
{
    Grabber().SetPayloadSize(bytes);
}

void RuntimeMCM::SetPixelFormat(uint32_t pfncCode)
{
    IStreamGrabber &grabber = Grabber();
    ICameraModule &module = Module();
    CommitToBoth(
        committedPixelFormat_, pfncCode, "pixel format", [&](uint32_t code) { grabber.SetPixelFormat(code); },
        [&](uint32_t code) { module.SetPixelFormat(code); });
}

void RuntimeMCM::SetWidth(uint32_t width)
{
    IStreamGrabber &grabber = Grabber();
    ICameraModule &module = Module();
    CommitToBoth(
        committedWidth_, width, "width", [&](uint32_t value) { grabber.SetWidth(value); },
        [&](uint32_t value) { module.SetWidth(value); });
}

void RuntimeMCM::SetHeight(uint32_t height)
{
    IStreamGrabber &grabber = Grabber();
    ICameraModule &module = Module();
    CommitToBoth(
        committedHeight_, height, "height", [&](uint32_t value) { grabber.SetHeight(value); },
        [&](uint32_t value) { module.SetHeight(value); });
}

void RuntimeMCM::SetOffsetX(uint32_t offsetX)
{
    IStreamGrabber &grabber = Grabber();
    ICameraModule &module = Module();
    CommitToBoth(
        committedOffsetX_, offsetX, "offset X", [&](uint32_t value) { module.SetOffsetX(value); },
        [&](uint32_t value) { grabber.SetOffsetX(value); });
}

void RuntimeMCM::SetOffsetY(uint32_t offsetY)
{
    IStreamGrabber &grabber = Grabber();
    ICameraModule &module = Module();
    CommitToBoth(
        committedOffsetY_, offsetY, "offset Y", [&](uint32_t value) { module.SetOffsetY(value); },
        [&](uint32_t value) { grabber.SetOffsetY(value); });
}

void RuntimeMCM::SetExposureAuto(uint32_t mode)
{
    Module().SetExposureAuto(IsOn(mode));
}

void RuntimeMCM::SetExposureTime_us(uint32_t microseconds)
{
    Module().SetExposureTime_us(microseconds);
}

uint32_t RuntimeMCM::GetCurrentExposureTime_us()
{
    return Module().GetCurrentExposureTime_us();
}

void RuntimeMCM::SetGainAuto(uint32_t mode)
{
    Module().SetGainAuto(IsOn(mode));
}

void RuntimeMCM::SetGainFactor(float factor)
{
    Module().SetGainFactor(factor);
}

float RuntimeMCM::GetCurrentGainFactor()
{
    return static_cast<float>(Module().GetCurrentGainFactor());
}

void RuntimeMCM::SetTestPattern(uint32_t pattern)
{
    Module().SetTestPattern(static_cast<int32_t>(pattern));
}

void RuntimeMCM::SetAcquisitionFrameRate(float framesPerSecond)
{
    Module().SetAcquisitionFrameRate(framesPerSecond);
}

void RuntimeMCM::SetAcquisitionFrameRateEnable(bool enable)
{
    Module().SetAcquisitionFrameRateEnable(enable);
}

void RuntimeMCM::SetSharpness(float sharpness)
{
    Module().SetSharpness(sharpness);
}

void RuntimeMCM::SetScalingFactor(float factor)
{
    Module().SetScalingFactor(factor);
}

void RuntimeMCM::SetAntiFlicker(uint32_t mode)
{
    Module().SetAntiFlicker(ToLightFrequencyMode(mode));
}

void RuntimeMCM::SetBrightness(float brightness)
{
    Module().SetBrightness(brightness);
}

void RuntimeMCM::SetContrast(float contrast)
{
    Module().SetContrast(contrast);
}

void RuntimeMCM::SetGamma(float gamma)
{
    Module().SetGamma(gamma);
}

void RuntimeMCM::SetColorSpace(uint32_t colorSpace)
{
    Module().SetColorSpace(IsOn(colorSpace) ? ColorSpace::sRGB : ColorSpace::Off);
}

void RuntimeMCM::SetBalanceWhiteAuto(uint32_t mode)
{
    Module().SetBalanceWhiteAuto(IsOn(mode));
}

void RuntimeMCM::SetBalanceRatioRed(float ratio)
{
    Module().SetBalanceRatioRed(ratio);
}

void RuntimeMCM::SetBalanceRatioGreen(float ratio)
{
    Module().SetBalanceRatioGreen(ratio);
}

void RuntimeMCM::SetBalanceRatioBlue(float ratio)
{
    Module().SetBalanceRatioBlue(ratio);
}

float RuntimeMCM::GetCurrentBalanceRatioRed()
{
    return static_cast<float>(Module().GetCurrentBalanceRatioRed());
}

float RuntimeMCM::GetCurrentBalanceRatioGreen()
{
    return static_cast<float>(Module().GetCurrentBalanceRatioGreen());
}

float RuntimeMCM::GetCurrentBalanceRatioBlue()
{
    return static_cast<float>(Module().GetCurrentBalanceRatioBlue());
}

void RuntimeMCM::SetAdaptiveToneMappingAuto(uint32_t mode)
{
    Module().SetAdaptiveToneMappingAuto(IsOn(mode));
}

void RuntimeMCM::SetFlareRemovalAuto(uint32_t mode)
{
    Module().SetFlareRemovalAuto(IsOn(mode));
}

void RuntimeMCM::SetVignettingCorrectionMode(uint32_t mode)
{
    Module().SetVignettingCorrectionMode(IsOn(mode));
}

void RuntimeMCM::SetLightSourcePreset(uint32_t preset)
{
    Module().SetLightSourcePreset(ToLightSourcePreset(preset));
}

void RuntimeMCM::SetSaturation(double saturation)
{
    Module().SetSaturation(saturation);
}

void RuntimeMCM::ConfigureTrigger(uint32_t selector, uint32_t mode, uint32_t source, uint32_t activation, float delay)
{
    constexpr uint32_t TriggerModeOn = 1;
    TriggerConfiguration configuration{};
    configuration.selector = static_cast<TriggerSelector>(selector);
    configuration.enabled = mode == TriggerModeOn;
    configuration.source = {ToTriggerSource(source), 0};
    configuration.activation = static_cast<TriggerActivation>(activation);
    configuration.delay = delay;
    Module().ConfigureTrigger(configuration);
}

void RuntimeMCM::ExecuteSoftwareTrigger(uint32_t selector)
{
    Module().ExecuteSoftwareTrigger(static_cast<TriggerSelector>(selector));
}

void RuntimeMCM::ConfigurePeriodicSignal(uint32_t index, uint32_t /*source*/, uint32_t activation,
                                         float delayNanoseconds)
{
    PeriodicSignalConfiguration configuration{};
    configuration.index = index;
    configuration.delay = static_cast<double>(delayNanoseconds) / 1000.0;
    configuration.source = {TriggerSource::DigitalIoLine, 0};
    configuration.activation = static_cast<TriggerActivation>(activation);
    Module().ConfigurePeriodicSignal(configuration);
}
