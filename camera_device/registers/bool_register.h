#pragma once

#include "camera_device/registers/register.h"

// A read-only boolean register, seen in the block as the word 1 or 0.
class BoolRORegister : public RegisterBase {
public:
    using ValueType = bool;
    static constexpr uint32_t kValueSize = 4;

    uint32_t length() const override { return kValueSize; }
    uint16_t read(uint32_t offset, void *destination, uint32_t length) override;
    uint16_t write(uint32_t, const void *, uint32_t) override { return RefuseReadOnlyWrite(); }

    virtual uint16_t getValue(bool *out) = 0;

protected:
    uint16_t FetchWord(uint64_t &word);
};

namespace BoolAllowed {
enum : uint8_t { False = 0x01, True = 0x02, Both = False | True };
}

// A writable boolean register without header; any nonzero word is true.
class BoolRWRegisterValueOnly : public BoolRORegister {
public:
    explicit BoolRWRegisterValueOnly(uint8_t allowed = BoolAllowed::Both) : allowed_(allowed) {}

    uint16_t write(uint32_t offset, const void *source, uint32_t length) override;

    virtual uint16_t setValue(const bool *in) = 0;

    uint8_t allowed() const { return allowed_; }
    void setAllowed(uint8_t allowed) { allowed_ = allowed; }

protected:
    virtual uint32_t HeaderSize() const { return 0; }

private:
    uint16_t CommitWord(uint64_t word);

    uint8_t allowed_;
};

// A writable boolean register whose header publishes whether false (word 0)
// and true (word 1) may be written.
class BoolRWRegister : public BoolRWRegisterValueOnly {
public:
    using BoolRWRegisterValueOnly::BoolRWRegisterValueOnly;
    static constexpr uint32_t kHeaderSize = 8;

    uint32_t length() const override { return HeaderSize() + kValueSize; }
    uint16_t read(uint32_t offset, void *destination, uint32_t length) override;

protected:
    uint32_t HeaderSize() const override { return ValueOnly() ? 0 : kHeaderSize; }
};
