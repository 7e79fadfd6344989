#include "camera_module/trigger_feature.h"

#include <chrono>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "camera_mcu/bus_device.h"
#include "camera_module/camera_module_log.h"
#include "camera_module/feature_value_texts.h"
#include "isp_registers/isp_sensor.h"

namespace {

using camera_module_log::LoggerLevel;

// TRIGGER_CTRL MODE: the trigger from the GPIO trigger input or from the
// periodic signal; 0 switches the trigger unit off.
constexpr std::int32_t TriggerModeGpio = 3;
constexpr std::int32_t TriggerModePeriodicSignal = 2;
constexpr std::int32_t TriggerModeOff = 0;
constexpr std::int32_t TriggerGpioSelect = 8;
constexpr std::int32_t SyncModeTriggered = 0;
constexpr std::int32_t SyncModeFreeRunning = 1;
constexpr std::int32_t StallingThresholdTriggered = 0;
constexpr std::int32_t StallingThresholdFreeRunning = 300;

// The software trigger: the ISP's GPIO 10, raised and lowered through the
// GPIO block of the ISP's advanced register window.
constexpr std::uint32_t SwTriggerGpio = 10;
constexpr std::uint32_t GpioBlockBase = 0x002A0000;
constexpr std::uint16_t GpioLevelRegister = 0xE000;
constexpr std::uint32_t SwTriggerGpioBit = 1u << 10;
constexpr auto SwTriggerPulse = std::chrono::milliseconds(2);

constexpr std::uint32_t SupportedSourceIndex = 0;
constexpr std::uint32_t SupportedPeriodicSignal = 0;

bool isLevel(TriggerActivation activation)
{
    return activation == TriggerActivation::LevelHigh || activation == TriggerActivation::LevelLow;
}

// TRIGGER_CTRL bit 10 for an activation: 1 inverts the trigger input.
// Empty for an activation the trigger unit cannot take.
std::optional<bool> invertsInput(TriggerActivation activation)
{
    switch (activation) {
    case TriggerActivation::RisingEdge:
    case TriggerActivation::LevelHigh:
        return false;
    case TriggerActivation::FallingEdge:
    case TriggerActivation::LevelLow:
        return true;
    default:
        return std::nullopt;
    }
}

template <typename Error, typename... Parts>
[[noreturn]] void refuse(const GenTLProducer::DeviceLog &log, const Parts &...parts)
{
    std::ostringstream text;
    (text << ... << parts);
    log.Write(LoggerLevel::Error, text.str());
    throw Error(text.str());
}

} // namespace

TriggerFeature::TriggerFeature(IspSensor &isp, WaitClock &clock, const std::string &device)
    : DeviceLogging(device), isp_(isp), sensorRegisters_(&isp, clock, device), clock_(clock)
{
}

void TriggerFeature::ConfigureTrigger(const TriggerConfiguration &c)
{
    const auto [sourceType, sourceIndex] = c.source;
    log(LoggerLevel::Verbose, "ConfigureTrigger", "(", "selector=", c.selector, ", ",
        "enabled=", c.enabled ? "true" : "false", ", ", "source=(", sourceType, ", ", sourceIndex, "), ",
        "activation=", c.activation, ", ", "delay=", c.delay, "us", ")");
    if (!isLevel(c.activation))
        refuse<std::invalid_argument>(deviceLog(), "ConfigureTrigger", ": ignore unsupported trigger activation ",
                                      c.activation);
    if (c.selector != TriggerSelector::FrameStart)
        refuse<std::invalid_argument>(deviceLog(), "ConfigureTrigger", ": ignore unsupported trigger selector ",
                                      c.selector);
    const bool knownSource = sourceType == TriggerSource::DigitalIoLine || sourceType == TriggerSource::Software ||
                             sourceType == TriggerSource::PeriodicSignal;
    if (!knownSource || sourceIndex != SupportedSourceIndex)
        refuse<std::invalid_argument>(deviceLog(), "ConfigureTrigger",
                                      ": ignore unsupported trigger source: ", sourceType, ", ", sourceIndex);

    triggerEnabled_ = c.enabled;
    triggerInput_ = sourceType == TriggerSource::PeriodicSignal ? TriggerInput::PeriodicSignal : TriggerInput::Gpio;
    // The software trigger raises the GPIO: it is active high.
    triggerActivation_ = sourceType == TriggerSource::Software ? TriggerActivation::LevelHigh : c.activation;
    ApplyTriggerSettings();
}

void TriggerFeature::ConfigurePeriodicSignal(const PeriodicSignalConfiguration &p)
{
    const auto [sourceType, sourceIndex] = p.source;
    log(LoggerLevel::Verbose, "ConfigurePeriodicSignal", "(", "index=", p.index, ", ", "source=(", sourceType, ", ",
        sourceIndex, "), ", "activation=", p.activation, ", ", "delay=", p.delay, "us", ")");
    if (p.index != SupportedPeriodicSignal)
        refuse<std::invalid_argument>(deviceLog(), "ConfigurePeriodicSignal",
                                      ": ignore unsupported periodic signal index ", p.index);
    if (sourceType != TriggerSource::DigitalIoLine || sourceIndex != SupportedSourceIndex)
        refuse<std::invalid_argument>(deviceLog(), "ConfigurePeriodicSignal",
                                      ": ignore unsupported periodic signal source: ", sourceType, ", ", sourceIndex);
    if (p.activation == TriggerActivation::AnyEdge)
        refuse<std::range_error>(deviceLog(), "TriggerActivation::AnyEdge not supported.");
    if (!invertsInput(p.activation))
        refuse<std::invalid_argument>(deviceLog(), "ConfigurePeriodicSignal",
                                      ": unsupported periodic signal activation ", p.activation);

    periodicSignalActivation_ = p.activation;
    periodicSignalDelay_ = p.delay;
    ApplyTriggerSettings();
}

void TriggerFeature::ExecuteSoftwareTrigger(TriggerSelector selector)
{
    log(LoggerLevel::Verbose, "ExecuteSoftwareTrigger", "(", selector, ")");
    if (selector != TriggerSelector::FrameStart) {
        log(LoggerLevel::Error, "ExecuteSoftwareTrigger", ": ignore software trigger for unsupported trigger selector ",
            selector);
        return;
    }
    SetSwTriggerLevel(true);
    clock_.sleepFor(SwTriggerPulse);
    SetSwTriggerLevel(false);
}

void TriggerFeature::OnFirmwareLoaded()
{
    SetSwTriggerGpio(SwTriggerGpio);
}

// A triggered acquisition whose stop never ran (its process ended, or the
// stop failed on the bus) leaves the sensor's streaming bit cleared. The ISP
// keeps its firmware, so the next open uploads nothing that would restart
// the sensor: without this the sensor would stay silent in free run. The
// sensor comes first, so that a sensor that cannot be read fails the open
// before this hook has written anything.
void TriggerFeature::OnIspInitialized()
{
    try {
        sensorRegisters_.SetSensorStreaming(true);
    } catch (const std::runtime_error &error) {
        throw std::runtime_error(std::string("Cannot switch the image sensor's streaming on at start-up ") +
                                 "(sensor register 0x301A): " + error.what());
    }
    sensorStreamingClearedByStart_ = false;
    DisableTrigger();
    triggerUnitEnabledByStart_ = false;
}

// Each change is noted before it is made, so that a stop undoes a start that
// failed halfway as well.
void TriggerFeature::OnAcquisitionStart()
{
    if (!triggerEnabled_)
        return;
    SetSwTriggerLevel(false);
    triggerUnitEnabledByStart_ = true;
    EnableTrigger();
    if (triggerInput_ == TriggerInput::Gpio) {
        sensorStreamingClearedByStart_ = true;
        sensorRegisters_.SetSensorStreaming(false);
    }
}

void TriggerFeature::OnAcquisitionStop()
{
    if (triggerUnitEnabledByStart_) {
        DisableTrigger();
        triggerUnitEnabledByStart_ = false;
    }
    if (sensorStreamingClearedByStart_) {
        sensorRegisters_.SetSensorStreaming(true);
        sensorStreamingClearedByStart_ = false;
    }
}

void TriggerFeature::SetSwTriggerGpio(std::uint32_t gpio)
{
    log(LoggerLevel::Verbose, "SetSwTriggerGpio", "(", gpio, ")");
    isp_.set_REG_AD08(gpio);
}

void TriggerFeature::SetSwTriggerLevel(bool level)
{
    isp_.set_ADVANCED_BASE(GpioBlockBase);
    mcm::BusDevice &bus = isp_.busDevice();
    std::uint32_t levels = 0;
    bus.read32(GpioLevelRegister, &levels);
    levels = level ? levels | SwTriggerGpioBit : levels & ~SwTriggerGpioBit;
    bus.write32(GpioLevelRegister, levels);
}

void TriggerFeature::EnableTrigger()
{
    log(LoggerLevel::Verbose, "EnableTrigger");
    isp_.set_Trigger_ctrl_MODE(triggerInput_ == TriggerInput::Gpio ? TriggerModeGpio : TriggerModePeriodicSignal);
    isp_.set_Trigger_ctrl_GPIO_SEL(TriggerGpioSelect);
    isp_.set_Trigger_ctrl_SYNC_MODE(SyncModeTriggered);
    isp_.set_TRIGGER_CTRL2_bit1(false);
    isp_.set_TRIGGER_STALLING_TH(StallingThresholdTriggered);
}

void TriggerFeature::DisableTrigger()
{
    log(LoggerLevel::Verbose, "DisableTrigger");
    isp_.set_Trigger_ctrl_MODE(TriggerModeOff);
    isp_.set_Trigger_ctrl_SYNC_MODE(SyncModeFreeRunning);
    isp_.set_TRIGGER_CTRL2_bit1(true);
    isp_.set_TRIGGER_STALLING_TH(StallingThresholdFreeRunning);
}

// REG_1188 holds the delay negated, in 1/256 us.
void TriggerFeature::SetTriggerDelay(double microseconds)
{
    log(LoggerLevel::Verbose, "SetTriggerDelay", "(", microseconds, "us)");
    isp_.set_REG_1188(-microseconds);
}

// Only activations that the configuration operations accepted arrive here.
void TriggerFeature::SetTriggerActivation(TriggerActivation activation)
{
    log(LoggerLevel::Verbose, "SetTriggerActivation", "(", activation, ")");
    isp_.set_TRIGGER_CTRL_bit10(invertsInput(activation).value());
}

// The line and the software trigger run without delay; the periodic signal
// with its own delay and activation.
void TriggerFeature::ApplyTriggerSettings()
{
    if (triggerInput_ == TriggerInput::PeriodicSignal) {
        SetTriggerDelay(periodicSignalDelay_);
        SetTriggerActivation(periodicSignalActivation_);
    } else {
        SetTriggerDelay(0.0);
        SetTriggerActivation(triggerActivation_);
    }
}
