#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// A device on the simulated camera microcontroller's I2C bus, addressed by
// 16-bit register addresses. The microcontroller hands it each transfer run
// that falls into one of its windows.
class I2cDevice {
public:
    virtual ~I2cDevice() = default;

    // False when the device does not acknowledge: the driver transfer fails.
    virtual bool read(uint16_t address, uint8_t *data, std::size_t length) = 0;
    virtual bool write(uint16_t address, const uint8_t *data, std::size_t length) = 0;
};

} // namespace sim
