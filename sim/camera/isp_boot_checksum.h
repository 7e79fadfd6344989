#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// The checksum the simulated ISP reports in BOOTDATA_CHECKSUM once a firmware
// has booted: CRC-16 with polynomial 0x1021 and initial value 0xFFFF over the
// bytes in the order they arrived, most significant bit first, no final XOR.
// The real ISP's algorithm is its own; the synthetic firmware image of the
// simulated board carries a descriptor checksum computed the same way (by
// tools/isp_firmware_gen).
std::uint16_t ispBootChecksum(const std::uint8_t *bytes, std::size_t length);

} // namespace sim
