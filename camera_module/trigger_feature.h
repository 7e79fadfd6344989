#pragma once

#include <cstdint>
#include <string>

#include "camera_module/camera_module_hooks.h"
#include "camera_module/camera_module_log.h"
#include "camera_module/sensor_register_access.h"
#include "camera_module/wait_clock.h"

class IspSensor;

// Frames on a trigger instead of free streaming, through the ISP's trigger
// unit: the FrameStart trigger from trigger line 0, from the software trigger
// (an ISP GPIO this feature drives) or from periodic signal 0, whose delay
// the unit applies. While an acquisition runs with the trigger on the line or
// the software trigger, the image sensor's streaming bit is cleared, so that
// the sensor exposes only on a trigger.
//
// A configuration the feature cannot apply is refused with an exception
// before anything is stored or written. No lock and no thread of its own:
// its callers serialise it.
class TriggerFeature final : public ITriggerFeature, private camera_module_log::DeviceLogging {
public:
    // `isp` and `clock` are not owned and must outlive the feature.
    // Its lines name `device`.
    explicit TriggerFeature(IspSensor &isp, WaitClock &clock = systemWaitClock(), const std::string &device = {});

    // Only FrameStart with a level activation, from line 0, the software
    // trigger or periodic signal 0. Delay and activation reach the ISP at
    // once; switching the trigger on or off takes effect at the next
    // acquisition start.
    void ConfigureTrigger(const TriggerConfiguration &configuration) override;
    // Only periodic signal 0 from line 0, with any activation but AnyEdge.
    void ConfigurePeriodicSignal(const PeriodicSignalConfiguration &configuration) override;
    // A 2 ms pulse on the software-trigger GPIO: one frame per trigger.
    void ExecuteSoftwareTrigger(TriggerSelector selector) override;

    // Names the GPIO of the software trigger to the fresh firmware.
    void OnFirmwareLoaded() override;
    // The sensor streaming and the trigger unit off: a known start, however
    // an earlier open left them. Throws std::runtime_error when the sensor's
    // streaming bit cannot be read or set; a failed read has written nothing.
    void OnIspInitialized() override;
    // With the trigger on: the GPIO low, the trigger unit on and, unless the
    // periodic signal triggers, the sensor's streaming bit cleared.
    void OnAcquisitionStart() override;
    // Undoes exactly what the last start changed, whatever the
    // configuration is now.
    void OnAcquisitionStop() override;

private:
    // Where the ISP's trigger unit takes its trigger from.
    enum class TriggerInput : std::uint32_t {
        Gpio = 0,           // trigger line 0 and the software trigger
        PeriodicSignal = 1, // periodic signal 0
    };

    void SetSwTriggerGpio(std::uint32_t gpio);
    void SetSwTriggerLevel(bool level);
    void EnableTrigger();
    void DisableTrigger();
    void SetTriggerDelay(double microseconds);
    void SetTriggerActivation(TriggerActivation activation);
    void ApplyTriggerSettings();

    IspSensor &isp_;
    SensorRegisterAccess sensorRegisters_;
    WaitClock &clock_;
    bool triggerEnabled_ = false;
    TriggerInput triggerInput_ = TriggerInput::Gpio;
    TriggerActivation triggerActivation_ = TriggerActivation::RisingEdge;
    double periodicSignalDelay_ = 0.0; // microseconds
    TriggerActivation periodicSignalActivation_ = TriggerActivation::RisingEdge;
    // What the last acquisition start changed, for its stop to undo.
    bool triggerUnitEnabledByStart_ = false;
    bool sensorStreamingClearedByStart_ = false;
};
