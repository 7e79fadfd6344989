#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// The bytes of one entry of the microcontroller's section table (all fields
// big-endian): header {length, type, version major, version minor} and body.
using SectionEntryBytes = std::vector<uint8_t>;

// One window descriptor of an I2C device section. The end is inclusive:
// bus addresses busAddress .. busAddress + size reach the device.
struct I2cWindow {
    uint16_t busAddress = 0;
    uint16_t size = 0;
    uint16_t deviceAddress = 0;
};

struct SectionVersion {
    uint8_t major = 1;
    uint8_t minor = 0;
};

// Type 6: window count, I2C address, descriptors and the reset register.
SectionEntryBytes makeI2cDeviceSection(uint16_t i2cAddress, const std::vector<I2cWindow> &windows,
                                       SectionVersion version = {1, 1});
// Type 0: one plain register window.
SectionEntryBytes makeWindowSection(uint16_t busAddress, uint16_t size, SectionVersion version = {});
// Type 7: the trigger registers at offsets 6 to 29.
SectionEntryBytes makeTriggerSection(SectionVersion version = {}, uint16_t length = 30);
// Overwrites a 16-bit field of an entry, e.g. to make it lie about its
// window count.
SectionEntryBytes withField16(SectionEntryBytes entry, std::size_t offset, uint16_t value);
// Any type, with a length field that may disagree with the entry's byteCount.
SectionEntryBytes makeRawSection(uint16_t type, SectionVersion version, uint16_t lengthField, std::size_t byteCount);

} // namespace sim
