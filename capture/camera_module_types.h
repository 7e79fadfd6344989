#pragma once

#include <cstdint>
#include <utility>

// Value sets and records that travel through the camera-module interface.

enum class LightFrequencyMode : uint32_t { Off = 0, Auto = 1, Manual_50Hz = 2, Manual_60Hz = 3 };

enum class ColorSpace : uint32_t { Off = 0, sRGB = 1 };

enum class AutoMode : uint32_t { Off = 0, Once = 1, Continuous = 2 };

enum class TriggerSelector : uint32_t {
    FrameBurstStart = 0,
    FrameBurstEnd = 1,
    FrameBurstActive = 2,
    FrameStart = 3,
    FrameEnd = 4,
    FrameActive = 5,
    ExposureStart = 6,
    ExposureEnd = 7,
    ExposureActive = 8,
};

enum class TriggerSource : uint32_t { DigitalIoLine = 0, Software = 1, PeriodicSignal = 2 };

enum class TriggerActivation : uint32_t {
    RisingEdge = 0,
    FallingEdge = 1,
    AnyEdge = 2,
    LevelHigh = 3,
    LevelLow = 4,
};

enum class LightSourcePreset : uint32_t {
    None = 0,
    Auto = 1,
    Horizon2500K = 2,
    Tungsten2800K = 3,
    CoolWhiteFluorescent4250K = 4,
    Daylight5000K = 5,
    Daylight6500K = 6,
    Daylight7500K = 7,
};

enum class FocusAutoStatus : uint32_t { Ready = 0, Busy = 1 };

enum class FocusAutoRoiMode : uint32_t { Auto = 0, Manual = 1 };

// A trigger or signal source: its kind and an index such as a line number.
using TriggerSourceIndex = std::pair<TriggerSource, uint32_t>;

struct TriggerConfiguration {
    TriggerSelector selector;
    bool enabled;
    TriggerSourceIndex source;
    TriggerActivation activation;
    double delay; // microseconds
};

struct PeriodicSignalConfiguration {
    uint32_t index; // which periodic signal
    double delay;   // microseconds
    TriggerSourceIndex source;
    TriggerActivation activation;
};
