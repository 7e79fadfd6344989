#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/camera/i2c_device.h"

namespace sim {

// A plain 64 KiB register file on the I2C bus: reads return what was
// written, big-endian helpers let tests look at whole registers.
class RegisterFileDevice : public I2cDevice {
public:
    RegisterFileDevice();

    bool read(uint16_t address, uint8_t *data, std::size_t length) override;
    bool write(uint16_t address, const uint8_t *data, std::size_t length) override;

    void setBytes(uint16_t address, const std::vector<uint8_t> &bytes);
    std::vector<uint8_t> bytes(uint16_t address, std::size_t length) const;
    void setValue16(uint16_t address, uint16_t value);
    void setValue32(uint16_t address, uint32_t value);
    uint16_t value16(uint16_t address) const;
    uint32_t value32(uint16_t address) const;

private:
    void copyOut(uint16_t address, uint8_t *data, std::size_t length) const;

    mutable std::mutex mutex_;
    std::vector<uint8_t> memory_;
};

} // namespace sim
