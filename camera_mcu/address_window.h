#pragma once

#include <cstdint>
#include <ostream>
#include <set>

namespace mcm {

// One range of device addresses mapped onto bus addresses. The end is
// inclusive: deviceAddress + size is still mapped.
struct AddressWindow {
    uint16_t busAddress = 0;
    uint16_t deviceAddress = 0;
    uint64_t size = 0;
};

struct ByDeviceAddress {
    bool operator()(const AddressWindow &a, const AddressWindow &b) const { return a.deviceAddress < b.deviceAddress; }
};

// One window per device address, ordered by it.
using AddressWindowSet = std::set<AddressWindow, ByDeviceAddress>;

// Writes an address into error texts as "<3> 0x" and lower-case hex digits.
std::ostream &formatHexAddress(std::ostream &stream, uint16_t address);

} // namespace mcm
