#pragma once

#include <cstdint>

namespace mcm {

// Addresses of the registers of the camera's bootstrap register block (the
// GenCP bootstrap layout); text registers are 64 bytes long.
namespace AbrmLayout {

constexpr uint16_t GenCPVersion = 0x000;
constexpr uint16_t VendorName = 0x004;
constexpr uint16_t ModelName = 0x044;
constexpr uint16_t FamilyName = 0x084;
constexpr uint16_t DeviceVersion = 0x0C4;
constexpr uint16_t ManufacturerInfo = 0x104;
constexpr uint16_t SerialNumber = 0x144;
constexpr uint16_t UserDefinedName = 0x184;
constexpr uint16_t DeviceCapability = 0x1C4;
constexpr uint16_t MaximumDeviceResponseTime = 0x1CC;
constexpr uint16_t SbrmAddress = 0x1D8;
constexpr uint16_t DeviceConfiguration = 0x1E0;
constexpr uint16_t Timestamp = 0x1F0;
constexpr uint16_t TimestampLatch = 0x1F8;
constexpr uint16_t TimestampIncrement = 0x1FC;

} // namespace AbrmLayout
} // namespace mcm
