#pragma once

#include <cstdint>

namespace sim {

// A register of the ISP that the model answers: where it starts, how wide it
// is, and whether the bus may write it (the status registers below 0x0200
// are read-only).
struct IspRegister {
    std::uint16_t address;
    std::uint8_t width; // bits: 16 or 32
    bool writable;
    const char *name;
};

// The register starting at `address`, or null where none does.
const IspRegister *findIspRegister(std::uint16_t address);

} // namespace sim
