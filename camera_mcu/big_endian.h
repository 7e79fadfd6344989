/*
 * Converts integers to and from the most-significant-byte-first order of the microcontroller's
 * register values.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mcm {

// Register values on the microcontroller's buses: most significant byte first.
template <typename Value>
std::array<uint8_t, sizeof(Value)> toBigEndian(Value value)
{
    std::array<uint8_t, sizeof(Value)> bytes{};
    // Fills from the last byte backwards, so a uint16_t 0x1234 becomes {0x12, 0x34}.
    for (std::size_t i = sizeof(Value); i-- > 0;) {
        bytes[i] = static_cast<uint8_t>(value & 0xFF);
        value = static_cast<Value>(static_cast<uint64_t>(value) >> 8);
    }
    return bytes;
}

template <typename Value>
Value fromBigEndian(const std::array<uint8_t, sizeof(Value)> &bytes)
{
    uint64_t value = 0;
    // Each earlier byte ends up shifted further up, so {0x12, 0x34} gives 0x1234.
    for (uint8_t byte : bytes)
        value = (value << 8) | byte;
    return static_cast<Value>(value);
}

} // namespace mcm
