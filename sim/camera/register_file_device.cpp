/*
 * Keeps a zero-filled 64 KiB byte array that I2C reads and writes copy to and from, plus helpers
 * that store and load 16- and 32-bit registers as big-endian bytes. Every access goes through
 * write or copyOut, so each call's bytes move under one hold of mutex_ and a whole register is
 * never seen half written.
 */
#include "sim/camera/register_file_device.h"

namespace sim {
namespace {

constexpr std::size_t AddressSpace = 0x10000;

std::vector<uint8_t> bigEndian(uint64_t value, std::size_t width)
{
    std::vector<uint8_t> bytes(width);
    // Fills from the last byte backward, taking the low byte and shifting each step: 0x1234 at
    // width 2 gives {0x12, 0x34}, and bits above width bytes are dropped.
    for (std::size_t i = width; i-- > 0; value >>= 8)
        bytes[i] = static_cast<uint8_t>(value);
    return bytes;
}

uint64_t fromBigEndian(const std::vector<uint8_t> &bytes)
{
    uint64_t value = 0;
    // Each byte shifts the earlier ones up: {0x12, 0x34} gives 0x1234.
    for (uint8_t byte : bytes)
        value = (value << 8) | byte;
    return value;
}

} // namespace

RegisterFileDevice::RegisterFileDevice() : memory_(AddressSpace, 0) {}

bool RegisterFileDevice::read(uint16_t address, uint8_t *data, std::size_t length)
{
    copyOut(address, data, length);
    return true;
}

void RegisterFileDevice::copyOut(uint16_t address, uint8_t *data, std::size_t length) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < length; ++i)
        data[i] = memory_[(address + i) % AddressSpace];
}

bool RegisterFileDevice::write(uint16_t address, const uint8_t *data, std::size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < length; ++i)
        memory_[(address + i) % AddressSpace] = data[i];
    return true;
}

void RegisterFileDevice::setBytes(uint16_t address, const std::vector<uint8_t> &bytes)
{
    // Goes through write, so test setup takes the same lock and wrap as bus writes.
    write(address, bytes.data(), bytes.size());
}

std::vector<uint8_t> RegisterFileDevice::bytes(uint16_t address, std::size_t length) const
{
    std::vector<uint8_t> result(length);
    copyOut(address, result.data(), length);
    return result;
}

void RegisterFileDevice::setValue16(uint16_t address, uint16_t value)
{
    setBytes(address, bigEndian(value, 2));
}

void RegisterFileDevice::setValue32(uint16_t address, uint32_t value)
{
    setBytes(address, bigEndian(value, 4));
}

uint16_t RegisterFileDevice::value16(uint16_t address) const
{
    return static_cast<uint16_t>(fromBigEndian(bytes(address, 2)));
}

uint32_t RegisterFileDevice::value32(uint16_t address) const
{
    return static_cast<uint32_t>(fromBigEndian(bytes(address, 4)));
}

} // namespace sim
