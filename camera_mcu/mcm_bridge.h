#pragma once

#include <cstdint>

namespace mcm {

// Raw transport to the camera microcontroller: transfers at 16-bit bus
// addresses and an explicit lock that serialises them.
class IMcmBridge {
public:
    virtual ~IMcmBridge() = default;

    virtual void write(uint16_t address, const void *data, int64_t length) = 0;
    virtual void read(uint16_t address, void *data, int64_t length) = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

} // namespace mcm
