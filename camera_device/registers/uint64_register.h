#pragma once

#include "camera_device/registers/register.h"

// A read-only 64-bit register.
class Uint64RORegister : public RegisterBase {
public:
    using ValueType = uint64_t;
    static constexpr uint32_t kValueSize = 8;

    uint32_t length() const override { return kValueSize; }
    uint16_t read(uint32_t offset, void *destination, uint32_t length) override
    {
        return ReadWord(offset, destination, length, nullptr, 0, kValueSize,
                        [this](uint64_t &word) { return getValue(&word); });
    }
    uint16_t write(uint32_t, const void *, uint32_t) override { return RefuseReadOnlyWrite(); }

    virtual uint16_t getValue(uint64_t *out) = 0;
};
