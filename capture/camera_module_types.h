#pragma once

#include <cstddef>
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

namespace camera_module_names {

template <std::size_t N>
constexpr const char *NameAt(const char *const (&names)[N], uint32_t value)
{
    return value < N ? names[value] : "Unknown";
}

} // namespace camera_module_names

// The enumeration names written to the log; "Unknown" for a value outside the set.
inline const char *ToString(LightFrequencyMode value)
{
    static constexpr const char *names[] = {"Off", "Auto", "Manual_50Hz", "Manual_60Hz"};
    return camera_module_names::NameAt(names, static_cast<uint32_t>(value));
}

inline const char *ToString(ColorSpace value)
{
    static constexpr const char *names[] = {"Off", "sRGB"};
    return camera_module_names::NameAt(names, static_cast<uint32_t>(value));
}

inline const char *ToString(AutoMode value)
{
    static constexpr const char *names[] = {"Off", "Once", "Continuous"};
    return camera_module_names::NameAt(names, static_cast<uint32_t>(value));
}

inline const char *ToString(TriggerSelector value)
{
    static constexpr const char *names[] = {"FrameBurstStart", "FrameBurstEnd", "FrameBurstActive",
                                            "FrameStart",      "FrameEnd",      "FrameActive",
                                            "ExposureStart",   "ExposureEnd",   "ExposureActive"};
    return camera_module_names::NameAt(names, static_cast<uint32_t>(value));
}

inline const char *ToString(TriggerSource value)
{
    static constexpr const char *names[] = {"DigitalIoLine", "Software", "PeriodicSignal"};
    return camera_module_names::NameAt(names, static_cast<uint32_t>(value));
}

inline const char *ToString(TriggerActivation value)
{
    static constexpr const char *names[] = {"RisingEdge", "FallingEdge", "AnyEdge", "LevelHigh", "LevelLow"};
    return camera_module_names::NameAt(names, static_cast<uint32_t>(value));
}

inline const char *ToString(LightSourcePreset value)
{
    static constexpr const char *names[] = {
        "None",          "Auto",          "Horizon2500K", "Tungsten2800K", "CoolWhiteFluorescent4250K",
        "Daylight5000K", "Daylight6500K", "Daylight7500K"};
    return camera_module_names::NameAt(names, static_cast<uint32_t>(value));
}

inline const char *ToString(FocusAutoStatus value)
{
    static constexpr const char *names[] = {"Ready", "Busy"};
    return camera_module_names::NameAt(names, static_cast<uint32_t>(value));
}

inline const char *ToString(FocusAutoRoiMode value)
{
    static constexpr const char *names[] = {"Auto", "Manual"};
    return camera_module_names::NameAt(names, static_cast<uint32_t>(value));
}
