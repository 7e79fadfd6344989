#pragma once

#include <cstdint>
#include <memory>

#include "camera_mcu/address_window.h"
#include "camera_mcu/big_endian.h"
#include "camera_mcu/chunked_connection.h"

namespace McmIF {
class Logger;
}

namespace mcm {

// The address space of one device behind the microcontroller: its address
// windows over a chunked connection. The windows are added while the device
// is built and not changed afterwards.
class BusDeviceImplementation {
public:
    BusDeviceImplementation(std::shared_ptr<IMcmBridge> bridge, int64_t maxReadLength, int64_t maxWriteLength);
    virtual ~BusDeviceImplementation();

    BusDeviceImplementation(const BusDeviceImplementation &) = delete;
    BusDeviceImplementation &operator=(const BusDeviceImplementation &) = delete;

    // A window whose device address is already mapped is not added.
    void addWindow(const AddressWindow &window);
    const AddressWindowSet &windows() const { return windows_; }

    // The bus address of a device address; throws std::range_error. The
    // device address must lie in a window (its end inclusive); the `length`
    // bytes from there on must not run past the end of the bus.
    uint16_t translateAddress(uint16_t deviceAddress, int64_t length = 1) const;

    // One chunked transfer starting at a translated device address.
    void readBlock(uint16_t deviceAddress, void *data, int64_t length);
    void writeBlock(uint16_t deviceAddress, const void *data, int64_t length);

    template <typename Value>
    Value readValue(uint16_t deviceAddress)
    {
        std::array<uint8_t, sizeof(Value)> bytes;
        readBlock(deviceAddress, bytes.data(), bytes.size());
        return fromBigEndian<Value>(bytes);
    }

    template <typename Value>
    void writeValue(uint16_t deviceAddress, Value value)
    {
        auto bytes = toBigEndian(value);
        writeBlock(deviceAddress, bytes.data(), bytes.size());
    }

    ChunkedConnection &connection() { return connection_; }
    const ChunkedConnection &connection() const { return connection_; }

private:
    ChunkedConnection connection_;
    AddressWindowSet windows_;
    std::shared_ptr<McmIF::Logger> addressLogger_;
    std::shared_ptr<McmIF::Logger> busLogger_;
};

} // namespace mcm
