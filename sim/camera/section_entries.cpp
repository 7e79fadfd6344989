/*
 * Builds section-table entries as byte vectors. makeRawSection writes the six-byte header, and
 * each typed maker places its body fields at fixed big-endian offsets after it, with unwritten
 * bytes left zero.
 */
#include "sim/camera/section_entries.h"

#include <algorithm>

namespace sim {
namespace {

void put16(SectionEntryBytes &entry, std::size_t offset, uint16_t value)
{
    entry[offset] = static_cast<uint8_t>(value >> 8);
    entry[offset + 1] = static_cast<uint8_t>(value);
}

SectionEntryBytes makeEntry(uint16_t type, SectionVersion version, std::size_t length)
{
    // The length field is the byte count, cut to 16 bits.
    return makeRawSection(type, version, static_cast<uint16_t>(length), length);
}

} // namespace

SectionEntryBytes withField16(SectionEntryBytes entry, std::size_t offset, uint16_t value)
{
    // Grows the entry with zeros so that a field past its end can still be written.
    if (entry.size() < offset + 2)
        entry.resize(offset + 2, 0);
    put16(entry, offset, value);
    return entry;
}

SectionEntryBytes makeRawSection(uint16_t type, SectionVersion version, uint16_t lengthField, std::size_t byteCount)
{
    // At least six bytes so that the header writes fit; the resize below can then cut them, so a
    // byteCount of 3 keeps only the length and the type's high byte.
    SectionEntryBytes entry(std::max<std::size_t>(byteCount, 6), 0);
    put16(entry, 0, lengthField);
    put16(entry, 2, type);
    entry[4] = version.major;
    entry[5] = version.minor;
    entry.resize(byteCount);
    return entry;
}

SectionEntryBytes makeI2cDeviceSection(uint16_t i2cAddress, const std::vector<I2cWindow> &windows,
                                       SectionVersion version)
{
    // Descriptors are six bytes each from offset 10, and the reset register follows them, staying
    // zero: two windows put it at 22, for a 24-byte entry.
    const std::size_t resetRegister = 10 + 6 * windows.size();
    auto entry = makeEntry(6, version, resetRegister + 2);
    put16(entry, 6, static_cast<uint16_t>(windows.size()));
    put16(entry, 8, i2cAddress);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        put16(entry, 10 + 6 * i, windows[i].busAddress);
        put16(entry, 12 + 6 * i, windows[i].size);
        put16(entry, 14 + 6 * i, windows[i].deviceAddress);
    }
    return entry;
}

SectionEntryBytes makeWindowSection(uint16_t busAddress, uint16_t size, SectionVersion version)
{
    auto entry = makeEntry(0, version, 10);
    put16(entry, 6, busAddress);
    put16(entry, 8, size);
    return entry;
}

SectionEntryBytes makeTriggerSection(SectionVersion version, uint16_t length)
{
    return makeEntry(7, version, length);
}

} // namespace sim
