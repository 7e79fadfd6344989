#pragma once

#include "camera_device/registers/register.h"

// A read-only text register: the characters of the current text without
// terminator, in a block of the maximum length rounded up to whole words.
class StringRORegister : public RegisterBase {
public:
    using ValueType = const char *;
    // No text register holds more characters than this.
    static constexpr uint32_t kMaxLength = 512;

    uint32_t length() const override { return ValueSize(); }
    uint16_t read(uint32_t offset, void *destination, uint32_t length) override;
    uint16_t write(uint32_t, const void *, uint32_t) override { return RefuseReadOnlyWrite(); }

    virtual uint16_t getValue(const char **out) = 0;

    uint32_t maxLength() const { return maxLength_; }
    // Longer maximums are cut to kMaxLength.
    void setMaxLength(uint32_t maxLength);

protected:
    uint32_t ValueSize() const { return (maxLength_ + 3) & ~3u; }
    uint16_t ReadText(ReadRequest request);

private:
    uint32_t maxLength_ = 0;
};

// A writable text register without header. A write patches the current text
// and the result is cut at the maximum length.
class StringRWRegisterValueOnly : public StringRORegister {
public:
    uint16_t write(uint32_t offset, const void *source, uint32_t length) override;

    virtual uint16_t setValue(const char *const *in) = 0;

protected:
    virtual uint32_t HeaderSize() const { return 0; }
};

// A writable text register whose header publishes the maximum length.
class StringRWRegister : public StringRWRegisterValueOnly {
public:
    static constexpr uint32_t kHeaderSize = 4;

    uint32_t length() const override { return HeaderSize() + ValueSize(); }
    uint16_t read(uint32_t offset, void *destination, uint32_t length) override;

protected:
    uint32_t HeaderSize() const override { return ValueOnly() ? 0 : kHeaderSize; }
};
