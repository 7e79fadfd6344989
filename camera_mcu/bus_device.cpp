/*
 * Forwards each typed or block access of a bus device to its implementation, which owns the
 * address windows and the chunked connection. Writes and block transfers go through the
 * implementation's own helpers. Typed reads translate the address here, read the bytes straight
 * from the connection and decode them most significant byte first.
 */
#include "camera_mcu/bus_device.h"

#include "camera_mcu/bus_device_implementation.h"

namespace mcm {

BusDevice::BusDevice(std::unique_ptr<BusDeviceImplementation> implementation)
    : implementation_(std::move(implementation))
{
}

BusDevice::~BusDevice() = default;

template <typename Value>
void BusDevice::writeValue(uint16_t address, Value value)
{
    // The implementation converts the value to big-endian bytes and writes them as one block at
    // the translated address.
    implementation_->writeValue(address, value);
}

template <typename Value>
void BusDevice::readValue(uint16_t address, Value *value)
{
    // Translation covers the whole value's length and runs before the null check. An unmapped or
    // overrunning address therefore throws std::range_error even for a null value; a null value
    // only skips the transfer.
    const uint16_t busAddress = implementation_->translateAddress(address, sizeof(Value));
    if (!value)
        return;
    std::array<uint8_t, sizeof(Value)> bytes;
    implementation_->connection().read(busAddress, bytes.data(), bytes.size());
    *value = fromBigEndian<Value>(bytes);
}

void BusDevice::write8(uint16_t address, uint8_t value)
{
    writeValue(address, value);
}
void BusDevice::write16(uint16_t address, uint16_t value)
{
    writeValue(address, value);
}
void BusDevice::write32(uint16_t address, uint32_t value)
{
    writeValue(address, value);
}
void BusDevice::write64(uint16_t address, uint64_t value)
{
    writeValue(address, value);
}
void BusDevice::read8(uint16_t address, uint8_t *value)
{
    readValue(address, value);
}
void BusDevice::read16(uint16_t address, uint16_t *value)
{
    readValue(address, value);
}
void BusDevice::read32(uint16_t address, uint32_t *value)
{
    readValue(address, value);
}
void BusDevice::read64(uint16_t address, uint64_t *value)
{
    readValue(address, value);
}

void BusDevice::writeBlock(uint16_t address, const void *data, int64_t length)
{
    implementation_->writeBlock(address, data, length);
}

void BusDevice::readBlock(uint16_t address, void *data, int64_t length)
{
    implementation_->readBlock(address, data, length);
}

} // namespace mcm
