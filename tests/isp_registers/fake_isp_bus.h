#pragma once

#include "camera_mcu/bus_device.h"
#include "camera_mcu/bus_device_implementation.h" // complete type for the null implementation

#include <array>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <vector>

namespace isp_test {

// One transfer as the ISP's bus device saw it.
struct Transfer {
    enum class Kind { Read, Write };
    Kind kind;
    std::uint16_t address;
    unsigned width; // bits
    std::uint32_t value;

    bool operator==(const Transfer &other) const
    {
        return kind == other.kind && address == other.address && width == other.width && value == other.value;
    }
};

inline Transfer read(std::uint16_t address, unsigned width, std::uint32_t value)
{
    return {Transfer::Kind::Read, address, width, value};
}

inline Transfer write(std::uint16_t address, unsigned width, std::uint32_t value)
{
    return {Transfer::Kind::Write, address, width, value};
}

// The ISP's 16-bit register space as a byte memory, big-endian like the bus
// (the byte at the lower address is the more significant), recording every
// transfer. Operations an accessor must never use throw.
class FakeIspBus : public mcm::BusDevice {
public:
    FakeIspBus() : mcm::BusDevice(nullptr) {}

    void write16(uint16_t address, uint16_t value) override
    {
        failWriteIfAsked();
        store(address, 2, value);
        transfers.push_back(write(address, 16, value));
    }
    void write32(uint16_t address, uint32_t value) override
    {
        failWriteIfAsked();
        store(address, 4, value);
        transfers.push_back(write(address, 32, value));
    }
    void read16(uint16_t address, uint16_t *value) override
    {
        failIfAsked();
        *value = static_cast<uint16_t>(load(address, 2));
        transfers.push_back(read(address, 16, *value));
    }
    void read32(uint16_t address, uint32_t *value) override
    {
        failIfAsked();
        *value = load(address, 4);
        transfers.push_back(read(address, 32, *value));
    }
    void write8(uint16_t, uint8_t) override { unexpected(); }
    void write64(uint16_t, uint64_t) override { unexpected(); }
    void read8(uint16_t, uint8_t *) override { unexpected(); }
    void read64(uint16_t, uint64_t *) override { unexpected(); }
    void writeBlock(uint16_t, const void *, int64_t) override { unexpected(); }
    void readBlock(uint16_t, void *, int64_t) override { unexpected(); }

    // Presets a register without recording a transfer.
    void setRegister(std::uint16_t address, unsigned width, std::uint32_t value) { store(address, width / 8, value); }
    std::uint8_t byteAt(std::uint32_t address) const { return memory_[address & 0xFFFFu]; }
    void setByte(std::uint32_t address, std::uint8_t value) { memory_[address & 0xFFFFu] = value; }

    std::vector<Transfer> transfers;
    bool failReads = false; // reads throw std::runtime_error, as a failed driver transfer does
    // When set, every read or write throws it (after the reads when only
    // writeFailure is set), as the real bus device throws its own errors.
    std::exception_ptr readFailure;
    std::exception_ptr writeFailure;

private:
    void store(std::uint16_t address, unsigned bytes, std::uint32_t value)
    {
        for (unsigned i = 0; i < bytes; ++i)
            memory_[(address + i) & 0xFFFFu] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
    }
    std::uint32_t load(std::uint16_t address, unsigned bytes) const
    {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < bytes; ++i)
            value = (value << 8) | memory_[(address + i) & 0xFFFFu];
        return value;
    }
    void failIfAsked() const
    {
        if (readFailure)
            std::rethrow_exception(readFailure);
        if (failReads)
            throw std::runtime_error("transfer failed");
    }
    void failWriteIfAsked() const
    {
        if (writeFailure)
            std::rethrow_exception(writeFailure);
    }
    [[noreturn]] static void unexpected() { throw std::logic_error("bus operation no accessor uses"); }

    std::array<std::uint8_t, 0x10000> memory_{};
};

} // namespace isp_test
