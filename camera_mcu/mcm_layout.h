#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Offsets of the microcontroller's register protocol.
namespace mcm {

// Bus address of the bootstrap register holding the MCM block's base.
constexpr uint16_t McmBlockBaseRegister = 472;

// The MCM block, as device addresses relative to its base.
namespace McmBlockLayout {
constexpr uint16_t ProtocolVersionMajor = 0;
constexpr uint16_t ProtocolVersionMinor = 2;
constexpr uint16_t MaxWriteLength = 20;
constexpr uint16_t MaxReadLength = 24;
constexpr uint16_t Reset = 52;
constexpr uint16_t FirmwareVersion = 80;
constexpr int FirmwareVersionLength = 236;
constexpr uint16_t SectionTableSize = 316;
constexpr uint16_t SectionTableStart = 320;
} // namespace McmBlockLayout

// One entry of the section table, relative to the entry's start.
namespace SectionLayout {
constexpr uint16_t Length = 0;
constexpr uint16_t Type = 2;
constexpr uint16_t Version = 4; // major in the high byte, minor in the low byte
// Window section.
constexpr uint16_t WindowBusAddress = 6;
constexpr uint16_t WindowSize = 8;
// I2C device section.
constexpr uint16_t WindowCount = 6;
constexpr uint16_t I2cAddress = 8;
constexpr uint16_t FirstWindowDescriptor = 10;
constexpr uint16_t WindowDescriptorSize = 6;
constexpr uint16_t DescriptorBusAddress = 0;
constexpr uint16_t DescriptorSize = 2;
constexpr uint16_t DescriptorDeviceAddress = 4;

constexpr uint16_t TypeWindow = 0;
constexpr uint16_t TypeI2cDevice = 6;
constexpr uint16_t TypeTrigger = 7;
} // namespace SectionLayout

// Registers of the trigger section, relative to the entry's start.
namespace TriggerLayout {
constexpr uint16_t Register6 = 6;
constexpr uint16_t Register8 = 8;
constexpr uint16_t Register12 = 12;
constexpr uint16_t Register16 = 16;
constexpr uint16_t Flag20 = 20;
constexpr uint16_t Register22 = 22;
constexpr uint16_t Register24 = 24;
constexpr uint16_t Register28 = 28;
} // namespace TriggerLayout

// Where the reset register of an I2C device section with this many window
// descriptors lies, relative to the entry's start (not kept to 16 bits).
inline uint32_t i2cResetRegisterOffset(uint32_t windowCount)
{
    return SectionLayout::FirstWindowDescriptor + SectionLayout::WindowDescriptorSize * windowCount;
}

// Refuses a window count that an I2C device section cannot hold.
[[noreturn]] inline void throwWindowCountError(uint32_t windowCount)
{
    throw std::runtime_error("Window count " + std::to_string(windowCount) + " does not fit the I2C device section.");
}

// The device address of a field of a section entry, with 16-bit wrap.
inline uint16_t entryField(uint16_t start, uint16_t offset)
{
    return static_cast<uint16_t>(start + offset);
}

} // namespace mcm
