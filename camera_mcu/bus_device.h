#pragma once

#include <cstdint>
#include <memory>

namespace mcm {

class BusDeviceImplementation;

// Typed big-endian register access to one address space behind the camera
// microcontroller. Device addresses are translated into bus addresses through
// the implementation's address windows; every operation is one chunked
// transfer over the camera's bridge. Failures are exceptions.
class BusDevice {
public:
    // Takes over the implementation. A null implementation is allowed for
    // test doubles that override every operation.
    explicit BusDevice(std::unique_ptr<BusDeviceImplementation> implementation);
    virtual ~BusDevice();

    BusDevice(const BusDevice &) = delete;
    BusDevice &operator=(const BusDevice &) = delete;

    virtual void write8(uint16_t address, uint8_t value);
    virtual void write16(uint16_t address, uint16_t value);
    virtual void write32(uint16_t address, uint32_t value);
    virtual void write64(uint16_t address, uint64_t value);
    virtual void read8(uint16_t address, uint8_t *value);
    virtual void read16(uint16_t address, uint16_t *value);
    virtual void read32(uint16_t address, uint32_t *value);
    virtual void read64(uint16_t address, uint64_t *value);
    virtual void writeBlock(uint16_t address, const void *data, int64_t length);
    virtual void readBlock(uint16_t address, void *data, int64_t length);

private:
    template <typename Value>
    void writeValue(uint16_t address, Value value);
    template <typename Value>
    void readValue(uint16_t address, Value *value);

    std::unique_ptr<BusDeviceImplementation> implementation_;
};

} // namespace mcm
