#include "sim/camera/isp_boot_checksum.h"

namespace sim {

std::uint16_t ispBootChecksum(const std::uint8_t *bytes, std::size_t length)
{
    constexpr std::uint16_t Polynomial = 0x1021;
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ Polynomial : crc << 1);
    }
    return crc;
}

} // namespace sim
