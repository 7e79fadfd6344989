#include "camera_device/register_set/register_table.h"

#include <cstdint>

#include "camera_device/register_set/enumeration_entries.h"

namespace {

using K = RegisterKind;
using F = Feature;
using L = WriteLock;

constexpr RegisterSpec ReadOnly(uint32_t address, Feature feature, RegisterKind kind, const char *className,
                                const char *node, const char *featureName = nullptr)
{
    return {address, feature, kind, className, node, featureName, 0, 0, 0, 0, 0, 0, 0, L::Never, 0};
}

constexpr RegisterSpec Text(uint32_t address, Feature feature, RegisterKind kind, const char *className,
                            const char *node, const char *featureName, uint32_t length, uint8_t shape = 0)
{
    return {address, feature, kind, className, node, featureName, 0, 0, 0, 0, 0, 0, length, L::Never, shape};
}

constexpr RegisterSpec Number(uint32_t address, Feature feature, RegisterKind kind, const char *className,
                              const char *node, const char *featureName, int64_t minimum, int64_t maximum,
                              int64_t increment, int64_t startupValue, WriteLock lock = L::Never, uint8_t shape = 0)
{
    return {address,   feature, kind, className,    node, featureName, minimum, maximum,
            increment, 0,       0,    startupValue, 0,    lock,        shape};
}

constexpr RegisterSpec Enumeration(uint32_t address, Feature feature, const char *className, const char *node,
                                   const char *featureName, uint32_t entryCount, uint32_t validEntries,
                                   int64_t startupValue, WriteLock lock = L::Never)
{
    return {address, feature,    K::EnumRW,    className,    node, featureName, 0, 0,
            0,       entryCount, validEntries, startupValue, 0,    lock,        0};
}

constexpr RegisterSpec Flag(uint32_t address, Feature feature, const char *className, const char *node,
                            const char *featureName, int64_t startupValue, uint8_t shape = 0)
{
    return {address, feature, K::BoolRW, className, node, featureName, 0, 0, 0, 0, 0, startupValue, 0, L::Never, shape};
}

// A command: a write-only boolean register that acts on any written value.
constexpr RegisterSpec Command(uint32_t address, Feature feature, const char *className, const char *node,
                               const char *featureName, uint8_t extraShape = 0)
{
    return Flag(address, feature, className, node, featureName, 0,
                static_cast<uint8_t>(RegisterShape::WriteOnly | extraShape));
}

constexpr F At(F first, int offset)
{
    return static_cast<F>(static_cast<uint16_t>(first) + offset);
}

constexpr uint32_t kBootstrapNumberMax = 0xFFFFFFFF;
constexpr uint32_t kBootstrapTextLength = 64;

namespace E = camera_enumerations;

// The trigger rows' entries.
constexpr uint32_t kOffOnly = E::kTriggerMode.MaskOf({"Off"});
constexpr uint32_t kBothStates = E::kTriggerMode.MaskOf({"Off", "On"});
constexpr int64_t kOff = E::kTriggerMode.EntryOf("Off");
constexpr uint32_t kAllTriggerSources = E::kTriggerSource.MaskOf({"Software", "Line1", "PeriodicSignal1"});
constexpr uint32_t kLine1Only = E::kTriggerSource.MaskOf({"Line1"});
constexpr int64_t kLine1 = E::kTriggerSource.EntryOf("Line1");
constexpr uint32_t kLevelActivations = E::kTriggerActivation.MaskOf({"LevelHigh", "LevelLow"});
constexpr int64_t kLevelHigh = E::kTriggerActivation.EntryOf("LevelHigh");

const RegisterSpec kTable[] = {
    // Bootstrap block, forwarded to the camera microcontroller.
    ReadOnly(0x000, F::GenCPVersion, K::NumericROUnsigned, "NumericRORegister_d_77", "d_296"),
    Text(0x004, F::ManufacturerName, K::StringRO, "StringRORegister_d_78", "d_272", "DeviceVendorName",
         kBootstrapTextLength),
    Text(0x044, F::ModelName, K::StringRO, "StringRORegister_d_79", "d_274", "DeviceModelName", kBootstrapTextLength),
    Text(0x0C4, F::DeviceVersion, K::StringRO, "StringRORegister_d_80", "d_278", "DeviceVersion", kBootstrapTextLength),
    Text(0x104, F::ManufacturerInfo, K::StringRO, "StringRORegister_d_81", "d_276", "DeviceManufacturerInfo",
         kBootstrapTextLength),
    Text(0x144, F::SerialNumber, K::StringRO, "StringRORegister_d_82", "d_282", "DeviceSerialNumber",
         kBootstrapTextLength),
    Text(0x184, F::UserDefinedName, K::StringRW, "StringRWRegister_d_83", "d_447", nullptr, kBootstrapTextLength,
         RegisterShape::ValueOnly),
    ReadOnly(0x1C4, F::DeviceCapability, K::Uint64RO, "Uint64RORegister_d_84", nullptr),
    ReadOnly(0x1CC, F::MaximumDeviceResponseTime, K::NumericROUnsigned, "NumericRORegister_d_85", "d_298"),
    ReadOnly(0x1D8, F::SbrmAddress, K::Uint64RO, "Uint64RORegister_d_86", nullptr),
    Number(0x1E0, F::DeviceConfiguration, K::NumericRWUnsigned, "NumericRWRegister_d_87", "d_448", nullptr, 0,
           kBootstrapNumberMax, 1, 0, L::Never, RegisterShape::ValueOnly),
    ReadOnly(0x1F0, F::Timestamp, K::Uint64RO, "Uint64RORegister_d_88", nullptr),
    Number(0x1F8, F::TimestampLatch, K::NumericRWUnsigned, "NumericRWRegister_d_89", "d_680", nullptr, 0,
           kBootstrapNumberMax, 1, 0, L::Never, RegisterShape::ValueOnly),
    ReadOnly(0x1FC, F::TimestampIncrement, K::Uint64RO, "Uint64RORegister_d_90", nullptr),

    // Image format and device information.
    ReadOnly(0x10000004, F::PixelSize, K::EnumRO, "EnumRORegister_d_93", "d_171", "PixelSize"),
    ReadOnly(0x10000008, F::PixelDynamicRangeMax, K::NumericROUnsigned, "NumericRORegister_d_94", "d_175",
             "PixelDynamicRangeMax"),
    ReadOnly(0x10000014, F::ScaledSensorWidth, K::NumericROUnsigned, "NumericRORegister_d_95", "d_195",
             "VltScaledSensorWidth"),
    ReadOnly(0x10000018, F::ScaledSensorHeight, K::NumericROUnsigned, "NumericRORegister_d_96", "d_200",
             "VltScaledSensorHeight"),
    ReadOnly(0x10000020, F::StreamingStartAvailable, K::BoolRO, "BoolRORegister_d_97", "d_404"),
    ReadOnly(0x1000002C, F::StreamingEndAvailable, K::BoolRO, "BoolRORegister_d_98", "d_406"),
    ReadOnly(0x10000038, F::AcquisitionStartAvailable, K::BoolRO, "BoolRORegister_d_99", "d_408"),
    ReadOnly(0x10000044, F::AcquisitionStopAvailable, K::BoolRO, "BoolRORegister_d_100", "d_410"),
    ReadOnly(0x10000050, F::OverheatAvailable, K::BoolRO, "BoolRORegister_d_101", "d_412"),
    ReadOnly(0x10000058, F::WidthMax, K::NumericROUnsigned, "NumericRORegister_d_102", "d_249", "WidthMax"),
    ReadOnly(0x1000005C, F::HeightMax, K::NumericROUnsigned, "NumericRORegister_d_103", "d_251", "HeightMax"),
    Text(0x10000060, F::DeviceFirmwareVersion, K::StringRO, "StringRORegister_d_104", "d_279", "DeviceFirmwareVersion",
         236),
    Text(0x1000014C, F::DevicePath, K::StringRO, "StringRORegister_d_105", "d_283", "VltV4lDevicePath", 255),
    ReadOnly(0x10000264, F::PayloadSize, K::NumericROUnsigned, "NumericRORegister_d_106", "d_292", "PayloadSize"),

    // Lock indicators.
    ReadOnly(0x10000268, F::PixelFormatLocked, K::BoolRO, "BoolRORegister_d_107", "d_300"),
    ReadOnly(0x10000274, F::ExposureTimeLocked, K::BoolRO, "BoolRORegister_d_108", "d_306"),
    ReadOnly(0x10000280, F::GainLocked, K::BoolRO, "BoolRORegister_d_109", "d_310"),
    ReadOnly(0x1000028C, F::ContrastLocked, K::BoolRO, "BoolRORegister_d_110", "d_314"),
    ReadOnly(0x10000298, F::BalanceRatioRedLocked, K::BoolRO, "BoolRORegister_d_111", "d_318"),
    ReadOnly(0x100002A4, F::BalanceRatioGreenLocked, K::BoolRO, "BoolRORegister_d_112", "d_323"),
    ReadOnly(0x100002B0, F::BalanceRatioBlueLocked, K::BoolRO, "BoolRORegister_d_113", "d_326"),
    ReadOnly(0x100002BC, F::WidthLocked, K::BoolRO, "BoolRORegister_d_114", "d_329"),
    ReadOnly(0x100002C8, F::HeightLocked, K::BoolRO, "BoolRORegister_d_115", "d_331"),
    ReadOnly(0x100002F8, F::GammaLocked, K::BoolRO, "BoolRORegister_d_116", "d_333"),
    ReadOnly(0x10000310, F::TLParamsLockedLocked, K::BoolRO, "BoolRORegister_d_117", "d_337"),
    ReadOnly(0x1000031C, At(F::TriggerModeLocked0, 0), K::BoolRO, "BoolRORegister_d_118", "d_340"),
    ReadOnly(0x10000328, At(F::TriggerModeLocked0, 1), K::BoolRO, "BoolRORegister_d_119", "d_344"),
    ReadOnly(0x10000334, At(F::TriggerModeLocked0, 2), K::BoolRO, "BoolRORegister_d_120", "d_347"),
    ReadOnly(0x10000340, At(F::TriggerModeLocked0, 3), K::BoolRO, "BoolRORegister_d_121", "d_349"),
    ReadOnly(0x1000034C, At(F::TriggerModeLocked0, 4), K::BoolRO, "BoolRORegister_d_122", "d_354"),
    ReadOnly(0x10000358, At(F::TriggerModeLocked0, 5), K::BoolRO, "BoolRORegister_d_123", "d_357"),
    ReadOnly(0x10000364, At(F::TriggerModeLocked0, 6), K::BoolRO, "BoolRORegister_d_124", "d_359"),
    ReadOnly(0x10000370, At(F::TriggerModeLocked0, 7), K::BoolRO, "BoolRORegister_d_125", "d_363"),
    ReadOnly(0x1000037C, At(F::TriggerModeLocked0, 8), K::BoolRO, "BoolRORegister_d_126", "d_366"),
    ReadOnly(0x10000388, At(F::TriggerSourceLocked0, 0), K::BoolRO, "BoolRORegister_d_127", "d_368"),
    ReadOnly(0x100003AC, At(F::TriggerSourceLocked0, 1), K::BoolRO, "BoolRORegister_d_128", "d_372"),
    ReadOnly(0x100003D0, At(F::TriggerSourceLocked0, 2), K::BoolRO, "BoolRORegister_d_129", "d_376"),
    ReadOnly(0x100003F4, At(F::TriggerSourceLocked0, 3), K::BoolRO, "BoolRORegister_d_130", "d_380"),
    ReadOnly(0x10000418, At(F::TriggerSourceLocked0, 4), K::BoolRO, "BoolRORegister_d_131", "d_384"),
    ReadOnly(0x1000043C, At(F::TriggerSourceLocked0, 5), K::BoolRO, "BoolRORegister_d_132", "d_388"),
    ReadOnly(0x10000460, At(F::TriggerSourceLocked0, 6), K::BoolRO, "BoolRORegister_d_133", "d_392"),
    ReadOnly(0x10000484, At(F::TriggerSourceLocked0, 7), K::BoolRO, "BoolRORegister_d_134", "d_396"),
    ReadOnly(0x100004A8, At(F::TriggerSourceLocked0, 8), K::BoolRO, "BoolRORegister_d_135", "d_400"),

    // Image format, exposure, gain and image processing.
    Enumeration(0x100004CC, F::PixelFormat, "EnumRWRegister_d_2", "d_173", "PixelFormat", kPixelFormatEntries, 0,
                E::kPixelFormat.EntryOf("YUV422_8_UYVY"), L::ParamsOrAcquisition),
    Enumeration(0x10000550, F::ExposureAuto, "EnumRWRegister_d_24", "d_307", "ExposureAuto", 3,
                E::kExposureAuto.MaskOf({"Off", "Continuous"}), E::kExposureAuto.EntryOf("Continuous")),
    Number(0x100005D4, F::ExposureTime, K::NumericRWUnsigned, "NumericRWRegister_d_31", "d_309", "ExposureTime", 68,
           2300000, 1, 10000, L::ExposureAuto),
    Number(0x100005E4, F::Gain, K::NumericRWUnsigned, "NumericRWRegister_d_36", "d_313", "Gain", 256, 11520, 1, 256,
           L::GainAuto),
    Enumeration(0x100005F4, F::GainAuto, "EnumRWRegister_d_33", "d_311", "GainAuto", 3,
                E::kGainAuto.MaskOf({"Off", "Continuous"}), E::kGainAuto.EntryOf("Continuous")),
    Enumeration(0x10000678, F::TestPattern, "EnumRWRegister_d_38", "d_422", "TestPattern", 11,
                E::kTestPattern.MaskOf({"Off", "Testimage1", "Testimage2", "Testimage3"}),
                E::kTestPattern.EntryOf("Off")),
    Number(0x100006FC, F::AcquisitionFrameRate, K::NumericRWUnsigned, "NumericRWRegister_d_42", "d_423",
           "AcquisitionFrameRate", 30, 2559, 1, 2559),
    Flag(0x1000070C, F::AcquisitionFrameRateEnable, "BoolRWRegister_d_40", "d_424", "AcquisitionFrameRateEnable", 0),
    Number(0x10000718, F::Sharpness, K::NumericRWSigned, "NumericRWRegister_d_44", "d_425", "VltSharpnessEnhancement",
           0, 100, 1, 0),
    Number(0x10000728, F::Brightness, K::NumericRWSigned, "NumericRWRegister_d_48", "d_426", "VltBrightness", -100, 100,
           1, 0),
    Enumeration(0x10000738, F::ContrastMode, "EnumRWRegister_d_136", "d_427", "VltContrastMode", 2,
                E::kContrastMode.MaskOf({"SCurve"}), E::kContrastMode.EntryOf("SCurve")),
    Number(0x100007BC, F::Contrast, K::NumericRWSigned, "NumericRWRegister_d_52", "d_317", "VltContrast", -100, 100, 1,
           0, L::ToneMappingOff),
    Enumeration(0x100007CC, F::ColorSpace, "EnumRWRegister_d_54", "d_334", "VltColorSpace", 2,
                E::kColorSpace.MaskOf({"Off", "sRgb"}), E::kColorSpace.EntryOf("sRgb")),
    Enumeration(0x10000850, F::BalanceWhiteAuto, "EnumRWRegister_d_58", "d_319", "BalanceWhiteAuto", 3,
                E::kBalanceWhiteAuto.MaskOf({"Off", "Once", "Continuous"}), E::kBalanceWhiteAuto.EntryOf("Continuous")),
    Number(0x100008D4, F::BalanceRatioRed, K::NumericRWUnsigned, "NumericRWRegister_d_64", "d_322", "BalanceRatio",
           4096, 32767, 1, 6404, L::WhiteBalance),
    Number(0x100008E4, F::BalanceRatioGreen, K::NumericRWUnsigned, "NumericRWRegister_d_67", "d_325", "BalanceRatio",
           4096, 32767, 1, 4096, L::WhiteBalance),
    Number(0x100008F4, F::BalanceRatioBlue, K::NumericRWUnsigned, "NumericRWRegister_d_70", "d_328", "BalanceRatio",
           4096, 32767, 1, 6413, L::WhiteBalance),
    Enumeration(0x10000904, F::ToneMapping, "EnumRWRegister_d_50", "d_315", "VltAdaptiveToneMappingMode", 2,
                E::kAdaptiveToneMappingMode.MaskOf({"Off", "Auto"}), E::kAdaptiveToneMappingMode.EntryOf("Auto")),
    Enumeration(0x10000988, F::FlareRemoval, "EnumRWRegister_d_72", "d_428", "VltFlareRemovalAuto", 2,
                E::kFlareRemovalAuto.MaskOf({"Off", "Continuous"}), E::kFlareRemovalAuto.EntryOf("Continuous")),
    Enumeration(0x10000A0C, F::VignettingCorrection, "EnumRWRegister_d_74", "d_429", "VltVignettingCorrectionMode", 2,
                E::kVignettingCorrectionMode.MaskOf({"Off", "On"}), E::kVignettingCorrectionMode.EntryOf("Off")),
    Enumeration(0x10000A90, F::LightSourcePreset, "EnumRWRegister_d_60", "d_320", "VltLightSourcePreset", 8,
                E::kLightSourcePreset.MaskOf({"Auto"}), E::kLightSourcePreset.EntryOf("Off")),

    // Geometry.
    Number(0x10000B14, F::Width, K::NumericRWUnsigned, "NumericRWRegister_d_9", "d_197", "Width", 96, 4208, 8, 4208,
           L::ParamsOrAcquisition),
    Number(0x10000B24, F::Height, K::NumericRWUnsigned, "NumericRWRegister_d_15", "d_196", "Height", 64, 3120, 8, 3120,
           L::ParamsOrAcquisition),
    Number(0x10000B34, F::OffsetX, K::NumericRWUnsigned, "NumericRWRegister_d_18", "d_430", "OffsetX", 0, 0, 8, 0),
    Number(0x10000B44, F::OffsetY, K::NumericRWUnsigned, "NumericRWRegister_d_22", "d_431", "OffsetY", 0, 0, 8, 0),
    Enumeration(
        0x10000B54, F::AutoFunctionProfile, "EnumRWRegister_d_46", "d_432", "AutoFunctionProfile", 4,
        E::kAutoFunctionProfile.MaskOf({"AntiFlickerOff", "AntiFlickerAuto", "AntiFlicker50Hz", "AntiFlicker60Hz"}),
        E::kAutoFunctionProfile.EntryOf("AntiFlickerAuto")),
    Number(0x10000BD8, F::ScalingFactor, K::NumericRWSigned, "NumericRWRegister_d_12", "d_198", "VltScalingFactor", 30,
           100, 1, 100),
    Enumeration(0x10000BE8, F::ExposureMode, "EnumRWRegister_d_137", "d_352", "ExposureMode", 3,
                E::kExposureMode.MaskOf({"Timed"}), E::kExposureMode.EntryOf("Timed")),
    Number(0x10000C6C, F::Gamma, K::NumericRWSigned, "NumericRWRegister_d_56", "d_336", "Gamma", 13, 300, 1, 100,
           L::ColorSpaceSrgb),
    Number(0x10000C7C, F::Saturation, K::NumericRWSigned, "NumericRWRegister_d_76", "d_433", "VltSaturation", 0, 300, 1,
           100),
    Number(0x10000C8C, F::TLParamsLocked, K::NumericRWUnsigned, "NumericRWRegister_d_138", "d_304", "TLParamsLocked", 0,
           1, 1, 0, L::RegisterStreaming),

    // Trigger modes, selectors 0 to 8.
    Enumeration(0x10000C9C, At(F::TriggerMode0, 0), "EnumRWRegister_d_139", "d_342", "TriggerMode", 2, kOffOnly, kOff,
                L::Acquisition),
    Enumeration(0x10000D20, At(F::TriggerMode0, 1), "EnumRWRegister_d_140", "d_346", "TriggerMode", 2, kOffOnly, kOff,
                L::Acquisition),
    Enumeration(0x10000DA4, At(F::TriggerMode0, 2), "EnumRWRegister_d_141", "d_343", "TriggerMode", 2, kOffOnly, kOff,
                L::Acquisition),
    Enumeration(0x10000E28, At(F::TriggerMode0, 3), "EnumRWRegister_d_142", "d_351", "TriggerMode", 2, kBothStates,
                kOff, L::Acquisition),
    Enumeration(0x10000EAC, At(F::TriggerMode0, 4), "EnumRWRegister_d_143", "d_356", "TriggerMode", 2, kOffOnly, kOff,
                L::Acquisition),
    Enumeration(0x10000F30, At(F::TriggerMode0, 5), "EnumRWRegister_d_144", "d_353", "TriggerMode", 2, kOffOnly, kOff,
                L::Acquisition),
    Enumeration(0x10000FB4, At(F::TriggerMode0, 6), "EnumRWRegister_d_145", "d_361", "TriggerMode", 2, kOffOnly, kOff,
                L::Acquisition),
    Enumeration(0x10001038, At(F::TriggerMode0, 7), "EnumRWRegister_d_146", "d_365", "TriggerMode", 2, kOffOnly, kOff,
                L::Acquisition),
    Enumeration(0x100010BC, At(F::TriggerMode0, 8), "EnumRWRegister_d_147", "d_362", "TriggerMode", 2, kOffOnly, kOff,
                L::Acquisition),

    // Trigger source, activation and hidden delay, selectors 2, 0, 1, 5, 3, 4, 8, 6, 7.
    Enumeration(0x10001140, At(F::TriggerGroup0, 0), "EnumRWRegister_d_148", "d_370", "TriggerSource", 3, kLine1Only,
                kLine1, L::Acquisition),
    Enumeration(0x100011C4, At(F::TriggerGroup0, 1), "EnumRWRegister_d_149", "d_434", "TriggerActivation", 5,
                kLevelActivations, kLevelHigh),
    Number(0x10001248, At(F::TriggerGroup0, 2), K::NumericRWSigned, "NumericRWRegister_d_150", "d_371", nullptr, 0, 0,
           1, 0, L::Never, RegisterShape::Hidden),
    Enumeration(0x10001258, At(F::TriggerGroup0, 3), "EnumRWRegister_d_151", "d_374", "TriggerSource", 3,
                kAllTriggerSources, kLine1, L::Acquisition),
    Enumeration(0x100012DC, At(F::TriggerGroup0, 4), "EnumRWRegister_d_152", "d_435", "TriggerActivation", 5,
                kLevelActivations, kLevelHigh),
    Number(0x10001360, At(F::TriggerGroup0, 5), K::NumericRWSigned, "NumericRWRegister_d_153", "d_375", nullptr, 0, 0,
           1, 0, L::Never, RegisterShape::Hidden),
    Enumeration(0x10001370, At(F::TriggerGroup0, 6), "EnumRWRegister_d_154", "d_378", "TriggerSource", 3,
                kAllTriggerSources, kLine1, L::Acquisition),
    Enumeration(0x100013F4, At(F::TriggerGroup0, 7), "EnumRWRegister_d_155", "d_436", "TriggerActivation", 5,
                kLevelActivations, kLevelHigh),
    Number(0x10001478, At(F::TriggerGroup0, 8), K::NumericRWSigned, "NumericRWRegister_d_156", "d_379", nullptr, 0, 0,
           1, 0, L::Never, RegisterShape::Hidden),
    Enumeration(0x10001488, At(F::TriggerGroup0, 9), "EnumRWRegister_d_157", "d_382", "TriggerSource", 3, kLine1Only,
                kLine1, L::Acquisition),
    Enumeration(0x1000150C, At(F::TriggerGroup0, 10), "EnumRWRegister_d_158", "d_437", "TriggerActivation", 5,
                kLevelActivations, kLevelHigh),
    Number(0x10001590, At(F::TriggerGroup0, 11), K::NumericRWSigned, "NumericRWRegister_d_159", "d_383", nullptr, 0, 0,
           1, 0, L::Never, RegisterShape::Hidden),
    Enumeration(0x100015A0, At(F::TriggerGroup0, 12), "EnumRWRegister_d_160", "d_386", "TriggerSource", 3,
                kAllTriggerSources, kLine1, L::Acquisition),
    Enumeration(0x10001624, At(F::TriggerGroup0, 13), "EnumRWRegister_d_161", "d_438", "TriggerActivation", 5,
                kLevelActivations, kLevelHigh),
    Number(0x100016A8, At(F::TriggerGroup0, 14), K::NumericRWSigned, "NumericRWRegister_d_162", "d_387", nullptr, 0, 0,
           1, 0, L::Never, RegisterShape::Hidden),
    Enumeration(0x100016B8, At(F::TriggerGroup0, 15), "EnumRWRegister_d_163", "d_390", "TriggerSource", 3,
                kAllTriggerSources, kLine1, L::Acquisition),
    Enumeration(0x1000173C, At(F::TriggerGroup0, 16), "EnumRWRegister_d_164", "d_439", "TriggerActivation", 5,
                kLevelActivations, kLevelHigh),
    Number(0x100017C0, At(F::TriggerGroup0, 17), K::NumericRWSigned, "NumericRWRegister_d_165", "d_391", nullptr, 0, 0,
           1, 0, L::Never, RegisterShape::Hidden),
    Enumeration(0x100017D0, At(F::TriggerGroup0, 18), "EnumRWRegister_d_166", "d_394", "TriggerSource", 3, kLine1Only,
                kLine1, L::Acquisition),
    Enumeration(0x10001854, At(F::TriggerGroup0, 19), "EnumRWRegister_d_167", "d_440", "TriggerActivation", 5,
                kLevelActivations, kLevelHigh),
    Number(0x100018D8, At(F::TriggerGroup0, 20), K::NumericRWSigned, "NumericRWRegister_d_168", "d_395", nullptr, 0, 0,
           1, 0, L::Never, RegisterShape::Hidden),
    Enumeration(0x100018E8, At(F::TriggerGroup0, 21), "EnumRWRegister_d_169", "d_398", "TriggerSource", 3,
                kAllTriggerSources, kLine1, L::Acquisition),
    Enumeration(0x1000196C, At(F::TriggerGroup0, 22), "EnumRWRegister_d_170", "d_441", "TriggerActivation", 5,
                kLevelActivations, kLevelHigh),
    Number(0x100019F0, At(F::TriggerGroup0, 23), K::NumericRWSigned, "NumericRWRegister_d_171", "d_399", nullptr, 0, 0,
           1, 0, L::Never, RegisterShape::Hidden),
    Enumeration(0x10001A00, At(F::TriggerGroup0, 24), "EnumRWRegister_d_172", "d_402", "TriggerSource", 3,
                kAllTriggerSources, kLine1, L::Acquisition),
    Enumeration(0x10001A84, At(F::TriggerGroup0, 25), "EnumRWRegister_d_173", "d_442", "TriggerActivation", 5,
                kLevelActivations, kLevelHigh),
    Number(0x10001B08, At(F::TriggerGroup0, 26), K::NumericRWSigned, "NumericRWRegister_d_174", "d_403", nullptr, 0, 0,
           1, 0, L::Never, RegisterShape::Hidden),

    // Periodic signal.
    Number(0x10001B18, F::PeriodicSignalPeriod, K::NumericRWUnsigned, "NumericRWRegister_d_175", "d_443", nullptr, 1000,
           1000000000, 1000, 10000000),
    Number(0x10001B28, F::PeriodicSignalDelay, K::NumericRWSigned, "NumericRWRegister_d_176", "d_444",
           "VltPeriodicSignalDelay", -1000000000, 1000000000, 1000, 0),
    Enumeration(0x10001B38, F::PeriodicSignalSource, "EnumRWRegister_d_177", "d_445", "VltPeriodicSignalSource", 3,
                E::kPeriodicSignalSource.MaskOf({"Line1"}), E::kPeriodicSignalSource.EntryOf("Line1")),
    Enumeration(0x10001BBC, F::PeriodicSignalActivation, "EnumRWRegister_d_178", "d_446", "VltPeriodicSignalActivation",
                5, E::kPeriodicSignalActivation.MaskOf({"RisingEdge", "FallingEdge"}),
                E::kPeriodicSignalActivation.EntryOf("RisingEdge")),

    // Commands.
    Command(0x10001C40, F::StreamingStart, "BoolRWRegister_d_5", "d_338", "DeviceRegistersStreamingStart"),
    Command(0x10001C4C, F::StreamingEnd, "BoolRWRegister_d_6", "d_172", "DeviceRegistersStreamingEnd",
            RegisterShape::Hidden),
    Command(0x10001C58, F::AcquisitionStart, "BoolRWRegister_d_28", "d_303", "AcquisitionStart"),
    Command(0x10001C64, F::AcquisitionStop, "BoolRWRegister_d_29", "d_302", "AcquisitionStop"),
    Command(0x10001C70, F::Overheat, "BoolRWRegister_d_30", "d_301", nullptr),
    Command(0x10001C98, F::CenterX, "BoolRWRegister_d_17", "d_414", "VltCenterX"),
    Command(0x10001CA4, F::CenterY, "BoolRWRegister_d_21", "d_415", "VltCenterY"),
    Command(0x10001CB0, At(F::TriggerSoftware0, 0), "BoolRWRegister_d_179", "d_416", "TriggerSoftware"),
    Command(0x10001CBC, At(F::TriggerSoftware0, 1), "BoolRWRegister_d_180", "d_417", "TriggerSoftware"),
    Command(0x10001CC8, At(F::TriggerSoftware0, 2), "BoolRWRegister_d_181", "d_418", "TriggerSoftware"),
    Command(0x10001CD4, At(F::TriggerSoftware0, 3), "BoolRWRegister_d_182", "d_419", "TriggerSoftware"),
    Command(0x10001CE0, At(F::TriggerSoftware0, 4), "BoolRWRegister_d_183", "d_420", "TriggerSoftware"),
    Command(0x10001CEC, At(F::TriggerSoftware0, 5), "BoolRWRegister_d_184", "d_421", "TriggerSoftware"),
    // Reads 0; any write resets the device.
    Flag(0xFFFFFFF0, F::DeviceReset, "BoolRWRegister_d_185", "d_673", "DeviceReset", 0, RegisterShape::ValueOnly),
};

static_assert(sizeof(kTable) / sizeof(kTable[0]) == kFeatureCount, "one row per register");

// Trigger rows by selector index.
constexpr int kSourceGroupOfSelector[kTriggerSelectors] = {1, 2, 0, 4, 5, 3, 7, 8, 6};
constexpr int kSourceLockedOfSelector[kTriggerSelectors] = {1, 2, 0, 4, 5, 3, 7, 8, 6};
constexpr int kSoftwareOfSelector[kTriggerSelectors] = {0, 1, -1, 2, 3, -1, 4, 5, -1};
constexpr uint32_t kSelectorOfGroup[kTriggerSelectors] = {2, 0, 1, 5, 3, 4, 8, 6, 7};
constexpr uint32_t kSelectorOfSoftware[6] = {0, 1, 3, 4, 6, 7};

constexpr int kGroupSize = 3;

uint32_t Clamped(uint32_t selector)
{
    return selector < kTriggerSelectors ? selector : 0;
}

int Between(Feature feature, Feature first, int count)
{
    const int offset = static_cast<int>(feature) - static_cast<int>(first);
    return offset >= 0 && offset < count ? offset : -1;
}

} // namespace

const RegisterSpec *RegisterTable()
{
    return kTable;
}

const RegisterSpec &SpecOf(Feature feature)
{
    return kTable[IndexOf(feature)];
}

Feature TriggerModeOf(uint32_t selector)
{
    return At(F::TriggerMode0, static_cast<int>(Clamped(selector)));
}

Feature TriggerSourceOf(uint32_t selector)
{
    return At(F::TriggerGroup0, kGroupSize * kSourceGroupOfSelector[Clamped(selector)]);
}

Feature TriggerActivationOf(uint32_t selector)
{
    return At(TriggerSourceOf(selector), 1);
}

Feature TriggerDelayOf(uint32_t selector)
{
    return At(TriggerSourceOf(selector), 2);
}

Feature TriggerModeLockedOf(uint32_t selector)
{
    return At(F::TriggerModeLocked0, static_cast<int>(Clamped(selector)));
}

Feature TriggerSourceLockedOf(uint32_t selector)
{
    return At(F::TriggerSourceLocked0, kSourceLockedOfSelector[Clamped(selector)]);
}

Feature TriggerSoftwareOf(uint32_t selector)
{
    const int row = kSoftwareOfSelector[Clamped(selector)];
    return row < 0 ? F::Count : At(F::TriggerSoftware0, row);
}

uint32_t SelectorOf(Feature feature)
{
    if (const int offset = Between(feature, F::TriggerMode0, kTriggerSelectors); offset >= 0)
        return static_cast<uint32_t>(offset);
    if (const int offset = Between(feature, F::TriggerModeLocked0, kTriggerSelectors); offset >= 0)
        return static_cast<uint32_t>(offset);
    if (const int offset = Between(feature, F::TriggerSourceLocked0, kTriggerSelectors); offset >= 0)
        return kSelectorOfGroup[offset];
    if (const int offset = Between(feature, F::TriggerGroup0, kGroupSize * kTriggerSelectors); offset >= 0)
        return kSelectorOfGroup[offset / kGroupSize];
    if (const int offset = Between(feature, F::TriggerSoftware0, 6); offset >= 0)
        return kSelectorOfSoftware[offset];
    return 0;
}
