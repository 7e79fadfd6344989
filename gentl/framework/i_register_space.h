#pragma once

#include <cstddef>
#include <cstdint>

// The owner of a register map: checked accesses to hooked registers call back
// here. A read hook may refresh the register's bytes; a write hook acts on the
// bytes just written and may throw to undo the write. The int result is handed
// back to the map's caller and carries no meaning for the map.
class IRegisterSpace {
public:
    virtual ~IRegisterSpace() = default;

    virtual int OnRegisterWrite(uint64_t registerAddress, uint8_t *registerData, size_t registerSize) = 0;
    virtual int OnRegisterRead(uint64_t registerAddress, uint8_t *registerData, size_t registerSize) = 0;
};
