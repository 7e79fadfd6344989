#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

// The entries of the camera's enumerations, beside the register table: the
// name and value of each entry, in register entry order, with the texts the
// camera's description shows for it. The register set, the camera's
// description and the camera module's value texts read them here.

namespace camera_enumerations {

// Which of an entry's texts the camera's description shows.
namespace EntryTexts {
enum : uint8_t {
    All = 0,
    NoVisibility = 0x1,
    NoHelp = 0x2, // neither tool tip nor description
    None = 0x4,   // no display name, tool tip, description or visibility
    // A value of the register that the description does not offer.
    Undescribed = 0x8,
};
}

struct Entry {
    const char *name;
    int64_t value;
    const char *displayName;
    const char *toolTip;
    uint8_t texts = EntryTexts::All;
};

// One enumeration's entries. The register holds an entry's value, and for
// the pixel format, whose values are PFNC codes, its position.
class Enumeration {
public:
    template <std::size_t N>
    constexpr Enumeration(const char *feature, const std::array<Entry, N> &entries, bool valuesAreCodes = false)
        : feature_(feature), entries_(entries.data()), count_(N), valuesAreCodes_(valuesAreCodes)
    {
    }

    constexpr std::string_view Feature() const { return feature_; }
    constexpr const Entry *begin() const { return entries_; }
    constexpr const Entry *end() const { return entries_ + count_; }
    constexpr std::size_t size() const { return count_; }

    // The entry called `name`; std::out_of_range (a compile error in a
    // constant expression) for a name that is not one.
    constexpr const Entry &Named(std::string_view name) const
    {
        for (const Entry &entry : *this)
            if (name == entry.name)
                return entry;
        throw std::out_of_range("no enumeration entry of that name");
    }

    // The register's entry index of the entry called `name`.
    constexpr uint32_t EntryOf(std::string_view name) const
    {
        const Entry &entry = Named(name);
        return static_cast<uint32_t>(valuesAreCodes_ ? &entry - entries_ : entry.value);
    }

    // The valid-entry mask (bit i entry i) of the entries called `names`.
    constexpr uint32_t MaskOf(std::initializer_list<std::string_view> names) const
    {
        uint32_t mask = 0;
        for (std::string_view name : names)
            mask |= 1u << EntryOf(name);
        return mask;
    }

    // The name of the entry whose value is `value`, or null.
    constexpr const char *NameOf(int64_t value) const
    {
        for (const Entry &entry : *this)
            if (entry.value == value)
                return entry.name;
        return nullptr;
    }

private:
    const char *feature_;
    const Entry *entries_;
    std::size_t count_;
    bool valuesAreCodes_;
};

namespace entries {

namespace T = EntryTexts;

inline constexpr Entry kOff = {"Off", 0, "Off", "The function is off."};

inline constexpr std::array<Entry, 25> kPixelFormat = {{
    {"Mono8", 0x01080001, "Mono8", "Pixel format."},
    {"Mono10", 0x01100003, "Mono10", "Pixel format."},
    {"Mono12", 0x01100005, "Mono12", "Pixel format."},
    {"Mono16", 0x01100007, "Mono16", "Pixel format."},
    {"RGB8", 0x02180014, "RGB8", "Pixel format."},
    {"YUV422_8", 0x02100032, "YUV422_8", "Pixel format."},
    {"YUV422_8_UYVY", 0x0210001F, "YUV422_8_UYVY", "Pixel format."},
    {"YCbCr420_8_YY_CbCr_Semiplanar", 0x020C0112, "YCbCr420_8_YY_CbCr_Semiplanar", "Pixel format."},
    {"YCbCr422_8", 0x0210003B, "YCbCr422_8", "Pixel format."},
    {"BayerGR8", 0x01080008, "BayerGR8", "Pixel format."},
    {"BayerRG8", 0x01080009, "BayerRG8", "Pixel format."},
    {"BayerGB8", 0x0108000A, "BayerGB8", "Pixel format."},
    {"BayerBG8", 0x0108000B, "BayerBG8", "Pixel format."},
    {"BayerGR10", 0x0110000C, "BayerGR10", "Pixel format."},
    {"BayerRG10", 0x0110000D, "BayerRG10", "Pixel format."},
    {"BayerGB10", 0x0110000E, "BayerGB10", "Pixel format."},
    {"BayerBG10", 0x0110000F, "BayerBG10", "Pixel format."},
    {"BayerGR12", 0x01100010, "BayerGR12", "Pixel format."},
    {"BayerRG12", 0x01100011, "BayerRG12", "Pixel format."},
    {"BayerGB12", 0x01100012, "BayerGB12", "Pixel format."},
    {"BayerBG12", 0x01100013, "BayerBG12", "Pixel format."},
    {"BayerGR16", 0x0110002E, "BayerGR16", "Pixel format."},
    {"BayerRG16", 0x0110002F, "BayerRG16", "Pixel format."},
    {"BayerGB16", 0x01100030, "BayerGB16", "Pixel format."},
    {"BayerBG16", 0x01100031, "BayerBG16", "Pixel format."},
}};

inline constexpr std::array<Entry, 5> kPixelSize = {{
    {"Bpp8", 0, "Bpp 8", "8 bits per pixel."},
    {"Bpp10", 1, "Bpp 10", "10 bits per pixel."},
    {"Bpp12", 2, "Bpp 12", "12 bits per pixel."},
    {"Bpp16", 3, "Bpp 16", "16 bits per pixel."},
    {"Bpp24", 4, "Bpp 24", "24 bits per pixel."},
}};

inline constexpr std::array<Entry, 4> kTestPattern = {{
    {"Off", 0, "Off", "The sensor image is delivered."},
    {"Testimage1", 3, "Test Image 1", "The first test image is delivered."},
    {"Testimage2", 4, "Test Image 2", "The second test image is delivered."},
    {"Testimage3", 5, "Test Image 3", "The third test image is delivered."},
}};

inline constexpr std::array<Entry, 1> kAcquisitionMode = {{
    {"Continuous", 0, "Continuous", "Frames are acquired until the acquisition stops."},
}};

inline constexpr std::array<Entry, 2> kExposureAuto = {{
    kOff,
    {"Continuous", 2, "Continuous", "The exposure time is adjusted continuously."},
}};

inline constexpr std::array<Entry, 1> kExposureMode = {{
    {"Timed", 0, "Timed", "The exposure time sets the duration of an exposure."},
}};

// The selector index of each trigger; the description offers FrameStart.
inline constexpr std::array<Entry, 9> kTriggerSelector = {{
    {"FrameBurstStart", 0, "", "", T::Undescribed},
    {"FrameBurstEnd", 1, "", "", T::Undescribed},
    {"FrameBurstActive", 2, "", "", T::Undescribed},
    {"FrameStart", 3, "Frame Start", "The trigger that starts the acquisition of a frame."},
    {"FrameEnd", 4, "", "", T::Undescribed},
    {"FrameActive", 5, "", "", T::Undescribed},
    {"ExposureStart", 6, "", "", T::Undescribed},
    {"ExposureEnd", 7, "", "", T::Undescribed},
    {"ExposureActive", 8, "", "", T::Undescribed},
}};

inline constexpr std::array<Entry, 2> kTriggerMode = {{
    {"Off", 0, "Off", "The selected trigger is off."},
    {"On", 1, "On", "The selected trigger is on."},
}};

inline constexpr std::array<Entry, 3> kTriggerSource = {{
    {"Software", 0, "Software", "The trigger is generated by the software trigger command."},
    {"Line1", 1, "Line 1", "The trigger comes from the trigger line."},
    {"PeriodicSignal1", 2, "Periodic Signal 1", "The trigger comes from the periodic signal.", T::NoVisibility},
}};

inline constexpr std::array<Entry, 5> kTriggerActivation = {{
    {"RisingEdge", 0, "Rising Edge", "Activated on the rising edge of the signal."},
    {"FallingEdge", 1, "Falling Edge", "Activated on the falling edge of the signal."},
    {"AnyEdge", 2, "Any Edge", "Activated on both edges of the signal."},
    {"LevelHigh", 3, "Level High", "Active while the signal is high."},
    {"LevelLow", 4, "Level Low", "Active while the signal is low."},
}};

inline constexpr std::array<Entry, 4> kAutoFunctionProfile = {{
    {"AntiFlickerOff", 0, "Anti-Flicker Off", "No compensation of light flicker."},
    {"AntiFlickerAuto", 1, "Anti-Flicker Auto", "Light flicker is detected and compensated."},
    {"AntiFlicker50Hz", 2, "Anti-Flicker 50 Hz", "Compensation of the flicker of 50 Hz lighting."},
    {"AntiFlicker60Hz", 3, "Anti-Flicker 60 Hz", "Compensation of the flicker of 60 Hz lighting."},
}};

inline constexpr std::array<Entry, 1> kGainSelector = {{
    {"All", 0, "All", "The gain of all colour components."},
}};

inline constexpr std::array<Entry, 2> kGainAuto = {{
    kOff,
    {"Continuous", 2, "Continuous", "The gain is adjusted continuously."},
}};

inline constexpr std::array<Entry, 2> kColorSpace = {{
    kOff,
    {"sRgb", 1, "sRGB", "The images are delivered in the sRGB colour space."},
}};

inline constexpr std::array<Entry, 8> kLightSourcePreset = {{
    kOff,
    {"Auto", 1, "Auto", "The preset follows the detected light source."},
    {"Horizon2500K", 2, "Horizon 2500K", "Preset for horizon light of 2500 K."},
    {"Tungsten2800K", 3, "Tungsten 2800K", "Preset for tungsten light of 2800 K."},
    {"CoolWhiteFluorescent4250K", 4, "Cool White Fluorescent 4250K",
     "Preset for cool white fluorescent light of 4250 K."},
    {"Daylight5000K", 5, "Daylight 5000K", "Preset for daylight of 5000 K."},
    {"Daylight6500K", 6, "Daylight 6500K", "Preset for daylight of 6500 K."},
    {"Daylight7500K", 7, "Daylight 7500K", "Preset for daylight of 7500 K."},
}};

inline constexpr std::array<Entry, 1> kContrastMode = {{
    {"SCurve", 1, "S-Curve", "The contrast follows an S-shaped curve."},
}};

inline constexpr std::array<Entry, 2> kAdaptiveToneMappingMode = {{
    kOff,
    {"Auto", 1, "Auto", "The tone mapping adapts to the scene."},
}};

inline constexpr std::array<Entry, 2> kFlareRemovalAuto = {{
    kOff,
    {"Continuous", 1, "Continuous", "Flare is removed continuously."},
}};

inline constexpr std::array<Entry, 2> kVignettingCorrectionMode = {{
    kOff,
    {"On", 1, "On", "The vignetting is corrected."},
}};

inline constexpr std::array<Entry, 3> kBalanceRatioSelector = {{
    {"Red", 0, "Red", "The red colour component."},
    {"Green", 1, "Green", "The green colour component."},
    {"Blue", 2, "Blue", "The blue colour component."},
}};

inline constexpr std::array<Entry, 3> kBalanceWhiteAuto = {{
    kOff,
    {"Once", 1, "Once", "The balance ratios are adjusted once."},
    {"Continuous", 2, "Continuous", "The balance ratios are adjusted continuously."},
}};

inline constexpr std::array<Entry, 1> kPeriodicSignalSelector = {{
    {"PeriodicSignal1", 0, "Periodic Signal 1", "The first periodic signal."},
}};

inline constexpr std::array<Entry, 3> kPeriodicSignalSource = {{
    {"Line1", 0, "Line 1", "The periodic signal follows the trigger line."},
    {"PtpClock", 1, "PTP Clock", "The periodic signal follows the PTP clock."},
    {"DeviceClock", 2, "Device Clock", "The periodic signal follows the device clock."},
}};

// The trigger activations, of which the description explains only the
// edges the periodic signal takes.
constexpr std::array<Entry, 5> WithoutHelpFrom(std::array<Entry, 5> activations, std::size_t first)
{
    for (std::size_t i = first; i < activations.size(); ++i)
        activations[i].texts = T::NoHelp;
    return activations;
}
inline constexpr std::array<Entry, 5> kPeriodicSignalActivation = WithoutHelpFrom(kTriggerActivation, 2);

inline constexpr std::array<Entry, 2> kDeviceScanType = {{
    {"Areascan", 0, "Areascan", "The sensor is an area sensor."},
    {"Linescan", 1, "Linescan", "The sensor is a line sensor."},
}};

inline constexpr std::array<Entry, 4> kDeviceTLType = {{
    {"GigEVision", 0, "GigE Vision", "GigE Vision transport layer."},
    {"CoaXPress", 1, "CoaXPress", "CoaXPress transport layer."},
    {"USB3Vision", 2, "USB3 Vision", "USB3 Vision transport layer."},
    {"Custom", 3, "Custom", "A custom transport layer."},
}};

inline constexpr std::array<Entry, 1> kDeviceCharacterSet = {{
    {"UTF8", 0, "UTF-8", "Texts are encoded in UTF-8."},
}};

inline constexpr std::array<Entry, 2> kDeviceRegistersEndianness = {{
    {"Little", 0, "Little", "The registers are little-endian."},
    {"Big", 1, "Big", "The registers are big-endian."},
}};

inline constexpr std::array<Entry, 1> kServiceBoardIdSelector = {{
    {"Unknown", 0, "", "", T::None},
}};

} // namespace entries

inline constexpr Enumeration kPixelFormat{"PixelFormat", entries::kPixelFormat, true};
inline constexpr Enumeration kTestPattern{"TestPattern", entries::kTestPattern};
inline constexpr Enumeration kExposureAuto{"ExposureAuto", entries::kExposureAuto};
inline constexpr Enumeration kExposureMode{"ExposureMode", entries::kExposureMode};
inline constexpr Enumeration kTriggerSelector{"TriggerSelector", entries::kTriggerSelector};
inline constexpr Enumeration kTriggerMode{"TriggerMode", entries::kTriggerMode};
inline constexpr Enumeration kTriggerSource{"TriggerSource", entries::kTriggerSource};
inline constexpr Enumeration kTriggerActivation{"TriggerActivation", entries::kTriggerActivation};
inline constexpr Enumeration kAutoFunctionProfile{"AutoFunctionProfile", entries::kAutoFunctionProfile};
inline constexpr Enumeration kGainAuto{"GainAuto", entries::kGainAuto};
inline constexpr Enumeration kColorSpace{"VltColorSpace", entries::kColorSpace};
inline constexpr Enumeration kLightSourcePreset{"VltLightSourcePreset", entries::kLightSourcePreset};
inline constexpr Enumeration kContrastMode{"VltContrastMode", entries::kContrastMode};
inline constexpr Enumeration kAdaptiveToneMappingMode{"VltAdaptiveToneMappingMode", entries::kAdaptiveToneMappingMode};
inline constexpr Enumeration kFlareRemovalAuto{"VltFlareRemovalAuto", entries::kFlareRemovalAuto};
inline constexpr Enumeration kVignettingCorrectionMode{"VltVignettingCorrectionMode",
                                                       entries::kVignettingCorrectionMode};
inline constexpr Enumeration kBalanceWhiteAuto{"BalanceWhiteAuto", entries::kBalanceWhiteAuto};
inline constexpr Enumeration kPeriodicSignalSource{"VltPeriodicSignalSource", entries::kPeriodicSignalSource};
inline constexpr Enumeration kPeriodicSignalActivation{"VltPeriodicSignalActivation",
                                                       entries::kPeriodicSignalActivation};

// Every enumeration of the camera, the registers' and those whose value the
// description fixes.
inline constexpr Enumeration kEnumerations[] = {
    kPixelFormat,
    {"PixelSize", entries::kPixelSize},
    kTestPattern,
    {"AcquisitionMode", entries::kAcquisitionMode},
    kExposureAuto,
    kExposureMode,
    kTriggerSelector,
    kTriggerMode,
    kTriggerSource,
    kTriggerActivation,
    kAutoFunctionProfile,
    {"GainSelector", entries::kGainSelector},
    kGainAuto,
    kColorSpace,
    kLightSourcePreset,
    kContrastMode,
    kAdaptiveToneMappingMode,
    kFlareRemovalAuto,
    kVignettingCorrectionMode,
    {"BalanceRatioSelector", entries::kBalanceRatioSelector},
    kBalanceWhiteAuto,
    {"VltPeriodicSignalSelector", entries::kPeriodicSignalSelector},
    kPeriodicSignalSource,
    kPeriodicSignalActivation,
    {"DeviceScanType", entries::kDeviceScanType},
    {"DeviceTLType", entries::kDeviceTLType},
    {"DeviceCharacterSet", entries::kDeviceCharacterSet},
    {"DeviceRegistersEndianness", entries::kDeviceRegistersEndianness},
    {"ServiceBoardIdSelector", entries::kServiceBoardIdSelector},
};

// The enumeration of a feature; std::out_of_range for any other name.
constexpr const Enumeration &EnumerationOf(std::string_view feature)
{
    for (const Enumeration &enumeration : kEnumerations)
        if (enumeration.Feature() == feature)
            return enumeration;
    throw std::out_of_range("no enumeration of that feature");
}

} // namespace camera_enumerations
