#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "camera_device/register_set/enumeration_entries.h"

// The camera's emulated registers: the bootstrap block forwarded to the
// camera microcontroller and the feature registers, one row each in address
// order. The register set is built from this table, and the camera's GenApi
// description is checked against it.

// One register of the set; the enumerators follow the table's rows.
enum class Feature : uint16_t {
    // Bootstrap block.
    GenCPVersion,
    ManufacturerName,
    ModelName,
    DeviceVersion,
    ManufacturerInfo,
    SerialNumber,
    UserDefinedName,
    DeviceCapability,
    MaximumDeviceResponseTime,
    SbrmAddress,
    DeviceConfiguration,
    Timestamp,
    TimestampLatch,
    TimestampIncrement,
    // Feature registers.
    PixelSize,
    PixelDynamicRangeMax,
    ScaledSensorWidth,
    ScaledSensorHeight,
    StreamingStartAvailable,
    StreamingEndAvailable,
    AcquisitionStartAvailable,
    AcquisitionStopAvailable,
    OverheatAvailable,
    WidthMax,
    HeightMax,
    DeviceFirmwareVersion,
    DevicePath,
    PayloadSize,
    PixelFormatLocked,
    ExposureTimeLocked,
    GainLocked,
    ContrastLocked,
    BalanceRatioRedLocked,
    BalanceRatioGreenLocked,
    BalanceRatioBlueLocked,
    WidthLocked,
    HeightLocked,
    GammaLocked,
    TLParamsLockedLocked,
    TriggerModeLocked0,                                                   // selectors 0 to 8 in order
    TriggerSourceLocked0 = static_cast<uint16_t>(TriggerModeLocked0) + 9, // selectors 2, 0, 1, 5, 3, 4, 8, 6, 7
    PixelFormat = static_cast<uint16_t>(TriggerSourceLocked0) + 9,
    ExposureAuto,
    ExposureTime,
    Gain,
    GainAuto,
    TestPattern,
    AcquisitionFrameRate,
    AcquisitionFrameRateEnable,
    Sharpness,
    Brightness,
    ContrastMode,
    Contrast,
    ColorSpace,
    BalanceWhiteAuto,
    BalanceRatioRed,
    BalanceRatioGreen,
    BalanceRatioBlue,
    ToneMapping,
    FlareRemoval,
    VignettingCorrection,
    LightSourcePreset,
    Width,
    Height,
    OffsetX,
    OffsetY,
    AutoFunctionProfile,
    ScalingFactor,
    ExposureMode,
    Gamma,
    Saturation,
    TLParamsLocked,
    TriggerMode0, // selectors 0 to 8 in order
    // Source, activation and hidden delay per selector, selectors 2, 0, 1,
    // 5, 3, 4, 8, 6, 7.
    TriggerGroup0 = static_cast<uint16_t>(TriggerMode0) + 9,
    PeriodicSignalPeriod = static_cast<uint16_t>(TriggerGroup0) + 27,
    PeriodicSignalDelay,
    PeriodicSignalSource,
    PeriodicSignalActivation,
    StreamingStart,
    StreamingEnd,
    AcquisitionStart,
    AcquisitionStop,
    Overheat,
    CenterX,
    CenterY,
    TriggerSoftware0, // selectors 0, 1, 3, 4, 6, 7
    DeviceReset = static_cast<uint16_t>(TriggerSoftware0) + 6,
    Count
};

constexpr std::size_t kFeatureCount = static_cast<std::size_t>(Feature::Count);
constexpr std::size_t kBootstrapRegisterCount = static_cast<std::size_t>(Feature::PixelSize);
constexpr uint32_t kTriggerSelectors = 9;

constexpr std::size_t IndexOf(Feature feature)
{
    return static_cast<std::size_t>(feature);
}

// The register of one trigger selector index (0 to 8).
Feature TriggerModeOf(uint32_t selector);
Feature TriggerSourceOf(uint32_t selector);
Feature TriggerActivationOf(uint32_t selector);
Feature TriggerDelayOf(uint32_t selector);
Feature TriggerModeLockedOf(uint32_t selector);
Feature TriggerSourceLockedOf(uint32_t selector);
// The software-trigger register of a selector, or Feature::Count for the
// selectors without one (2, 5, 8).
Feature TriggerSoftwareOf(uint32_t selector);
// The selector index of a trigger register; 0 for any other register.
uint32_t SelectorOf(Feature feature);

// The typed register class a row is built from.
enum class RegisterKind : uint8_t {
    NumericROUnsigned,
    NumericRWUnsigned,
    NumericRWSigned,
    EnumRO,
    EnumRW,
    BoolRO,
    BoolRW,
    StringRO,
    StringRW,
    Uint64RO,
};

// When a register carries the write-lock flag.
enum class WriteLock : uint8_t {
    Never,
    // TLParamsLocked is 1 or acquisition is active.
    ParamsOrAcquisition,
    Acquisition,
    // The automatic function is not Off and acquisition is active.
    ExposureAuto,
    GainAuto,
    // Acquisition is active and the white balance is automatic or preset.
    WhiteBalance,
    // Adaptive tone mapping is Off.
    ToneMappingOff,
    // The colour space is sRgb.
    ColorSpaceSrgb,
    RegisterStreaming,
};

namespace RegisterShape {
enum : uint8_t {
    WriteOnly = 0x01,
    ValueOnly = 0x02,
    // Implemented but not available after start-up.
    Hidden = 0x04,
};
}

struct RegisterSpec {
    uint32_t address;
    Feature feature;
    RegisterKind kind;
    // The register's class and the GenApi node at its value address.
    const char *className;
    const char *node;
    // The public feature that the node serves; null for registers that only
    // a lock, an availability or a hidden node reads.
    const char *featureName;
    // Numeric limits at start-up.
    int64_t minimum;
    int64_t maximum;
    int64_t increment;
    // Enumerations: entry count and valid entries at start-up (bit i entry i).
    uint32_t entryCount;
    uint32_t validEntries;
    // The value written at start-up (an entry index for enumerations).
    int64_t startupValue;
    // Text registers: the maximum length.
    uint32_t textLength;
    WriteLock lock;
    uint8_t shape;
};

// The rows, in address order; row i describes Feature i.
const RegisterSpec *RegisterTable();
const RegisterSpec &SpecOf(Feature feature);

// The register values of the PixelFormat entries (PFNC codes), in entry order.
constexpr uint32_t kPixelFormatEntries = camera_enumerations::kPixelFormat.size();
inline constexpr std::array<uint32_t, kPixelFormatEntries> kPixelFormatCodes = [] {
    std::array<uint32_t, kPixelFormatEntries> codes{};
    for (uint32_t entry = 0; entry < kPixelFormatEntries; ++entry)
        codes[entry] = static_cast<uint32_t>(camera_enumerations::kPixelFormat.begin()[entry].value);
    return codes;
}();

// Address-space layout of the camera's register space.
constexpr uint32_t kBootstrapMapLength = 0x210;
constexpr uint32_t kFeatureMapLength = 0xFFFFFFFC;
