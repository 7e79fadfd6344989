#include "camera_module/feature_value_texts.h"

#include <cstddef>
#include <cstdint>

namespace {

template <typename Enumeration, std::size_t N>
std::ostream &WriteNameOrNumber(std::ostream &out, const char *const (&names)[N], Enumeration value)
{
    const auto index = static_cast<uint32_t>(value);
    if (index < N)
        return out << names[index];
    return out << index;
}

template <typename Enumeration, std::size_t N>
std::ostream &WriteNameOrNothing(std::ostream &out, const char *const (&names)[N], Enumeration value)
{
    const auto index = static_cast<uint32_t>(value);
    if (index < N)
        out << names[index];
    return out;
}

} // namespace

std::ostream &operator<<(std::ostream &out, LightFrequencyMode mode)
{
    static constexpr const char *names[] = {"Off", "Auto", "Manual_50Hz", "Manual_60Hz"};
    return WriteNameOrNumber(out, names, mode);
}

std::ostream &operator<<(std::ostream &out, ColorSpace space)
{
    return out << (space == ColorSpace::Off ? "Off" : "sRGB");
}

std::ostream &operator<<(std::ostream &out, LightSourcePreset preset)
{
    static constexpr const char *names[] = {
        "None",          "Auto",          "Horizon2500K", "Tungsten2800K", "CoolWhiteFluorescent4250K",
        "Daylight5000K", "Daylight6500K", "Daylight7500K"};
    return WriteNameOrNumber(out, names, preset);
}

std::ostream &operator<<(std::ostream &out, TriggerSelector selector)
{
    static constexpr const char *names[] = {"FrameBurstStart", "FrameBurstEnd", "FrameBurstActive",
                                            "FrameStart",      "FrameEnd",      "FrameActive",
                                            "ExposureStart",   "ExposureEnd",   "ExposureActive"};
    return WriteNameOrNumber(out, names, selector);
}

std::ostream &operator<<(std::ostream &out, TriggerSource source)
{
    switch (source) {
    case TriggerSource::Software:
        return out << "Software";
    case TriggerSource::PeriodicSignal:
        return out << "PeriodicSignal";
    default:
        return out << "DigitalIoLine";
    }
}

std::ostream &operator<<(std::ostream &out, TriggerActivation activation)
{
    static constexpr const char *names[] = {"RisingEdge", "FallingEdge", "AnyEdge", "LevelHigh", "LevelLow"};
    return WriteNameOrNumber(out, names, activation);
}

std::ostream &operator<<(std::ostream &out, AutoMode mode)
{
    static constexpr const char *names[] = {"Off", "Once", "Continuous"};
    return WriteNameOrNothing(out, names, mode);
}

std::ostream &operator<<(std::ostream &out, FocusAutoStatus status)
{
    static constexpr const char *names[] = {"Ready", "Busy"};
    return WriteNameOrNothing(out, names, status);
}

std::ostream &operator<<(std::ostream &out, FocusAutoRoiMode mode)
{
    static constexpr const char *names[] = {"Auto", "Manual"};
    return WriteNameOrNothing(out, names, mode);
}
