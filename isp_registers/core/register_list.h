#pragma once

#include <cstdint>
#include <vector>

// The ISP's registers as the register tables list them: where each one
// starts, how wide it is and whether the register API writes it. Generated
// from the same tables as IspSensor.
namespace isp {

struct RegisterDescription {
    std::uint16_t address;
    std::uint8_t width; // bits: 16 or 32
    bool writable;      // some accessor writes it; status registers are read-only
    const char *name;
};

// Every register, in ascending address order.
const std::vector<RegisterDescription> &allRegisters();

// The register that starts at `address`, or null.
const RegisterDescription *findRegister(std::uint16_t address);

} // namespace isp
