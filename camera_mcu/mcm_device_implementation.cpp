/*
 * Connects to the microcontroller's register block and searches its section table. The constructor
 * runs a fixed sequence: it caps transfers at 8 bytes, reads the block's base from a bootstrap
 * register and maps it as a window, checks the protocol version, replaces the 8-byte caps with the
 * limits the block reports, and reads the firmware version text. Every block-relative read needs
 * that window. Section lookups walk the table entry by entry through the window and stop at the
 * first entry of the wanted type that is long enough, version-compatible and taken by the caller's
 * test.
 */
#include "camera_mcu/mcm_device_implementation.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "camera_mcu/driver_interface.h"
#include "camera_mcu/mcm_if/mcm_logger.h"
#include "camera_mcu/mcm_layout.h"
#include "camera_mcu/register_string.h"

namespace mcm {
namespace {

// Reads before the transfer limits are known.
constexpr int64_t StartupTransferLength = 8;

// The connected protocol must have major 2 and minor at least 0; sections likewise need major 1,
// minor at least 0.
constexpr int RequiredProtocolMajor = 2;
constexpr int RequiredProtocolMinor = 0;
constexpr int RequiredSectionMajor = 1;
constexpr int RequiredSectionMinor = 0;

// The most one driver transfer carries.
constexpr int64_t DriverTransferLimit = VeltraTransferCapacity;

int64_t usableTransferLimit(uint32_t limit)
{
    // A reported 0, or anything above one driver transfer, becomes 256: 64 stays 64, 1024 becomes
    // 256.
    if (limit == 0 || limit > DriverTransferLimit)
        return DriverTransferLimit;
    return limit;
}

// Every entry starts with its length, type and version.
constexpr int32_t SectionHeaderLength = 6;
// The fields a section type needs behind the header to be usable.
int32_t minimumSectionLength(uint16_t type)
{
    // A window section must reach past its two-byte size field, an I2C device section must reach
    // its first window descriptor, and any other type needs only the header.
    switch (type) {
    case SectionLayout::TypeWindow:
        return SectionLayout::WindowSize + 2;
    case SectionLayout::TypeI2cDevice:
        return SectionLayout::FirstWindowDescriptor;
    default:
        return SectionHeaderLength;
    }
}

[[noreturn]] void throwSectionNotFound(uint16_t type)
{
    std::ostringstream text;
    text << "Could not find requested MCM section of type " << type << ".";
    throw std::runtime_error(text.str());
}

} // namespace

// The base constructor starts both limits at 0, no limit; they are set to 8 before the first read.
McmDeviceImplementation::McmDeviceImplementation(std::shared_ptr<IMcmBridge> bridge)
    : BusDeviceImplementation(std::move(bridge), 0, 0), logger_(McmIF::createRootLogger())
{
    connection().setMaxReadLength(StartupTransferLength);
    connection().setMaxWriteLength(StartupTransferLength);
    // Every later step reads block addresses through the window mapped here, and reads after
    // readTransferLimits use the reported limits instead of 8-byte chunks.
    mapRegisterWindow();
    checkProtocolVersion();
    readTransferLimits();
    readFirmwareVersion();
}

McmDeviceImplementation::~McmDeviceImplementation() = default;

void McmDeviceImplementation::mapRegisterWindow()
{
    std::array<uint8_t, sizeof(uint64_t)> bytes;
    // Read directly on the connection, before any window exists, as 8 big-endian bytes.
    connection().read(McmBlockBaseRegister, bytes.data(), bytes.size());
    const uint64_t base = fromBigEndian<uint64_t>(bytes);
    // A base above 0xFFFF gives a window of negative size that maps nothing.
    AddressWindow window;
    window.busAddress = static_cast<uint16_t>(base);
    window.deviceAddress = 0;
    // For a base of 0x8000 the window maps device address 0 to bus address 0x8000 and spans 0x7FFF
    // bytes.
    window.size = 0xFFFF - base;
    addWindow(window);
}

void McmDeviceImplementation::checkProtocolVersion()
{
    std::array<uint8_t, 4> bytes;
    // Major and minor are consecutive big-endian 16-bit values: bytes 00 02 00 01 mean 2.1, which
    // passes.
    readBlock(McmBlockLayout::ProtocolVersionMajor, bytes.data(), bytes.size());
    const int major = fromBigEndian<uint16_t>({bytes[0], bytes[1]});
    const int minor = fromBigEndian<uint16_t>({bytes[2], bytes[3]});
    // On a mismatch IsMcmVersionCompatible has already logged it at error level before this
    // throws.
    if (IsMcmVersionCompatible(RequiredProtocolMajor, RequiredProtocolMinor, major, minor))
        return;
    std::ostringstream text;
    text << "XELO version mismatch, expected " << RequiredProtocolMajor << "." << RequiredProtocolMinor
         << ", connected: " << major << "." << minor;
    throw std::runtime_error(text.str());
}

void McmDeviceImplementation::readTransferLimits()
{
    // A limit that cannot be read, and the limit 0 (none of the
    // microcontroller's own), become what one driver transfer can carry.
    try {
        connection().setMaxWriteLength(usableTransferLimit(readValue<uint32_t>(McmBlockLayout::MaxWriteLength)));
    } catch (const std::runtime_error &) {
        warn("Could net set maximum write length.");
        connection().setMaxWriteLength(DriverTransferLimit);
    }
    try {
        connection().setMaxReadLength(usableTransferLimit(readValue<uint32_t>(McmBlockLayout::MaxReadLength)));
    } catch (const std::runtime_error &) {
        warn("Could net set maximum read length.");
        connection().setMaxReadLength(DriverTransferLimit);
    }
}

void McmDeviceImplementation::readFirmwareVersion()
{
    firmwareVersion_ =
        readRegisterString(*this, McmBlockLayout::FirmwareVersion, McmBlockLayout::FirmwareVersionLength);
    // An empty text is only warned about; connecting still succeeds.
    if (firmwareVersion_.empty())
        warn("Empty MCM Firmware Version String.");
}

void McmDeviceImplementation::reset()
{
    // Writes the 32-bit value 1 to the block's reset register; nothing here waits for the
    // microcontroller afterwards.
    writeValue<uint32_t>(McmBlockLayout::Reset, 1);
}

SectionEntry McmDeviceImplementation::findSection(uint16_t type, uint16_t i2cAddress)
{
    // Other types accept their first usable entry; I2C device sections must also carry the
    // requested address, which is read only for entries that already passed the type, length and
    // version checks.
    if (type != SectionLayout::TypeI2cDevice)
        return walkSections(type, [](uint16_t) { return true; });
    return walkSections(type, [this, i2cAddress](uint16_t start) {
        return readValue<uint16_t>(entryField(start, SectionLayout::I2cAddress)) == i2cAddress;
    });
}

SectionEntry McmDeviceImplementation::findWindowSection(int ordinal)
{
    int usable = 0;
    // The counter rises only for entries that passed every other check, since accept runs last:
    // ordinal 1 returns the second usable window section, and a negative ordinal never matches and
    // throws.
    return walkSections(SectionLayout::TypeWindow, [&usable, ordinal](uint16_t) { return usable++ == ordinal; });
}

SectionEntry McmDeviceImplementation::walkSections(uint16_t type, const std::function<bool(uint16_t start)> &accept)
{
    // The table size is read again on every walk.
    const uint32_t size = readValue<uint32_t>(McmBlockLayout::SectionTableSize);
    const int32_t tableStart = McmBlockLayout::SectionTableStart;
    // The table cannot reach past the end of the 16-bit address space.
    const int32_t tableEnd = std::min(static_cast<int32_t>(tableStart + size), 0x10000);

    for (int32_t start = tableStart; start < tableEnd;) {
        SectionEntry entry;
        entry.start = static_cast<uint16_t>(start);
        entry.length = readValue<uint16_t>(entryField(entry.start, SectionLayout::Length));
        // Computed in 32 bits, so an entry ending exactly at 0x10000 does not wrap to 0.
        const int32_t next = start + entry.length;
        // An entry shorter than its header (an empty one would make the walk
        // visit it again and again) or one running past the table's end
        // leaves nothing trustworthy behind it: the table ends there.
        if (entry.length < SectionHeaderLength || next > tableEnd)
            break;
        const uint16_t entryType = readValue<uint16_t>(entryField(entry.start, SectionLayout::Type));
        // The checks short-circuit, so accept, which may read the bus or count, runs only for
        // entries of the right type that are long enough and version-compatible.
        if (entryType == type && entry.length >= minimumSectionLength(type) && isUsableSection(entry.start) &&
            accept(entry.start))
            return entry;
        start = next;
    }
    // Reached when the table ends, or breaks off at a bad entry, without a match.
    throwSectionNotFound(type);
}

bool McmDeviceImplementation::isUsableSection(uint16_t start)
{
    const uint16_t version = readValue<uint16_t>(entryField(start, SectionLayout::Version));
    // The version word holds major in its high byte and minor in its low byte: 0x0103 means 1.3
    // and passes, 0x0200 fails.
    return IsMcmVersionCompatible(RequiredSectionMajor, RequiredSectionMinor, version >> 8, version & 0xFF);
}

void McmDeviceImplementation::warn(const std::string &text)
{
    using Level = vellog_0_1_2::vellog::LoggerLevel;
    // Checked first so that no message is formatted while warnings are off.
    if (logger_->isEnabled(Level::Warning))
        logger_->stream(Level::Warning) << text << std::endl;
}

} // namespace mcm
