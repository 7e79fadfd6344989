#include "camera_module/feature_value_texts.h"

#include <cstddef>
#include <cstdint>

#include "camera_device/register_set/enumeration_entries.h"

namespace {

namespace E = camera_enumerations;

// The name of the camera's enumeration entry of that value, or its number.
template <typename Value>
std::ostream &WriteEntryNameOrNumber(std::ostream &out, const E::Enumeration &enumeration, Value value)
{
    const auto number = static_cast<uint32_t>(value);
    if (const char *name = enumeration.NameOf(number))
        return out << name;
    return out << number;
}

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

// The camera's preset names, but None for its Off.
std::ostream &operator<<(std::ostream &out, LightSourcePreset preset)
{
    if (preset == LightSourcePreset::None)
        return out << "None";
    return WriteEntryNameOrNumber(out, E::kLightSourcePreset, preset);
}

std::ostream &operator<<(std::ostream &out, TriggerSelector selector)
{
    return WriteEntryNameOrNumber(out, E::kTriggerSelector, selector);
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
    return WriteEntryNameOrNumber(out, E::kTriggerActivation, activation);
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
