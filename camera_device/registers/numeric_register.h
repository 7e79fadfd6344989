/*
 * Defines 32-bit integer registers at three levels: read-only, writable without limits, and
 * writable with a header of minimum, maximum and increment. Values travel as 4-byte little-endian
 * words through RegisterBase's ReadWord and WriteWord. A write patches the current word with the
 * written bytes and reinterprets the result as T. Unless Unchecked is set, it then passes the
 * value to CheckValue before setValue. The limited register overrides HeaderSize and CheckValue,
 * so ValueOnly drops the header while the limit checks still apply.
 */
#pragma once

#include <type_traits>

#include "camera_device/registers/register.h"

// A read-only 32-bit integer register.
template <typename T>
class NumericRORegister : public RegisterBase {
    static_assert(std::is_integral<T>::value && sizeof(T) == 4, "numeric registers hold 32-bit integers");

public:
    using ValueType = T;
    static constexpr uint32_t kValueSize = 4;

    uint32_t length() const override { return kValueSize; }
    uint16_t read(uint32_t offset, void *destination, uint32_t length) override
    {
        return ReadWord(offset, destination, length, nullptr, 0, kValueSize,
                        [this](uint64_t &word) { return FetchWord(word); });
    }
    uint16_t write(uint32_t, const void *, uint32_t) override { return RefuseReadOnlyWrite(); }

    virtual uint16_t getValue(T *out) = 0;

protected:
    uint16_t FetchWord(uint64_t &word)
    {
        T value{};
        const uint16_t status = getValue(&value);
        // Casting through uint32_t keeps the bit pattern without sign extension into the 64-bit
        // word. For example, -1 gives 0xFFFFFFFF.
        word = static_cast<uint32_t>(value);
        return status;
    }
};

// A writable 32-bit integer register without limits or header.
template <typename T>
class NumericRWRegisterValueOnly : public NumericRORegister<T> {
public:
    using typename NumericRORegister<T>::ValueType;
    using NumericRORegister<T>::kValueSize;

    uint16_t write(uint32_t offset, const void *source, uint32_t length) override
    {
        return this->WriteWord(
            offset, source, length, HeaderSize(), kValueSize, [this](uint64_t &word) { return this->FetchWord(word); },
            [this](uint64_t word) {
                // Only the low 32 bits of the patched word count; 0xFFFFFFFF becomes -1 for a
                // signed T.
                const T value = static_cast<T>(static_cast<uint32_t>(word));
                if (!this->Unchecked())
                    if (const uint16_t status = CheckValue(value))
                        return status;
                return setValue(&value);
            });
    }

    virtual uint16_t setValue(const T *in) = 0;

protected:
    // With no header, every offset addresses the value bytes directly.
    virtual uint32_t HeaderSize() const { return 0; }
    virtual uint16_t CheckValue(T) const { return 0; }
};

// A writable 32-bit integer register with its limits published in a header
// of three words (minimum, maximum, increment) before the value.
template <typename T>
class NumericRWRegister : public NumericRWRegisterValueOnly<T> {
public:
    using NumericRORegister<T>::kValueSize;
    static constexpr uint32_t kHeaderSize = 12;

    NumericRWRegister(T min, T max, T inc) : min_(min), max_(max), inc_(inc) {}

    uint32_t length() const override { return HeaderSize() + kValueSize; }
    uint16_t read(uint32_t offset, void *destination, uint32_t length) override
    {
        uint8_t header[kHeaderSize];
        // The header holds min, max and inc at byte offsets 0, 4 and 8, so the value starts at
        // offset 12.
        StoreLittleEndian(static_cast<uint32_t>(min_), header, 4);
        StoreLittleEndian(static_cast<uint32_t>(max_), header + 4, 4);
        StoreLittleEndian(static_cast<uint32_t>(inc_), header + 8, 4);
        return this->ReadWord(offset, destination, length, header, HeaderSize(), kValueSize,
                              [this](uint64_t &word) { return this->FetchWord(word); });
    }

    T min() const { return min_; }
    T max() const { return max_; }
    T inc() const { return inc_; }
    void setLimits(T min, T max, T inc)
    {
        min_ = min;
        max_ = max;
        inc_ = inc;
    }

protected:
    uint32_t HeaderSize() const override { return this->ValueOnly() ? 0 : kHeaderSize; }
    uint16_t CheckValue(T value) const override
    {
        // A value must lie within min and max inclusive and sit a whole number of increments above
        // min.
        if (value < min_ || value > max_ || !OnIncrementGrid(value))
            return RegisterAccessStatus::InvalidValue;
        return 0;
    }

private:
    bool OnIncrementGrid(T value) const
    {
        // Unsigned subtraction gives the distance from min as 32 bits. For example, min -10 and
        // value 5 give 15.
        const uint32_t difference = static_cast<uint32_t>(value) - static_cast<uint32_t>(min_);
        // An increment of 0 admits only min itself.
        if (inc_ == 0)
            return difference == 0;
        // Taken in 64 bits so that no remainder can overflow.
        if (std::is_signed<T>::value)
            return int64_t{static_cast<int32_t>(difference)} % int64_t{inc_} == 0;
        // For example, with min 100 and inc 4, the value 108 gives 8 and is on the grid, while 110
        // gives 10 and is refused.
        return difference % static_cast<uint32_t>(inc_) == 0;
    }

    T min_;
    T max_;
    T inc_;
};
