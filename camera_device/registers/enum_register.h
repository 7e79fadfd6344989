#pragma once

#include <type_traits>

#include "camera_device/registers/register.h"

// A read-only enumeration register: the value is an entry index, seen in the
// block as the entry's value from the table (or the index itself without one).
template <typename T>
class EnumRORegister : public RegisterBase {
    static_assert(std::is_same<T, unsigned int>::value, "enumeration registers hold unsigned entry indices");

public:
    using ValueType = T;
    static constexpr uint32_t kValueSize = 4;
    static constexpr uint32_t kMaxEntries = 32;

    // entries may be null; bit i of validMask marks entry i valid.
    EnumRORegister(const uint32_t *entries, uint32_t count, uint32_t validMask)
        : entries_(entries), count_(count), validMask_(validMask)
    {
    }

    uint32_t length() const override { return kValueSize; }
    uint16_t read(uint32_t offset, void *destination, uint32_t length) override
    {
        return ReadWord(offset, destination, length, nullptr, 0, kValueSize,
                        [this](uint64_t &word) { return FetchEntryValue(word); });
    }
    uint16_t write(uint32_t, const void *, uint32_t) override { return RefuseReadOnlyWrite(); }

    virtual uint16_t getValue(T *out) = 0;

    uint32_t validMask() const { return validMask_; }
    void setValidMask(uint32_t validMask) { validMask_ = validMask; }

protected:
    // An index that names no table entry has no value to show.
    uint16_t FetchEntryValue(uint64_t &word)
    {
        T index{};
        if (const uint16_t status = getValue(&index))
            return status;
        if (entries_ == nullptr) {
            word = index;
            return 0;
        }
        if (index >= count_)
            return RegisterAccessStatus::InvalidValue;
        word = entries_[index];
        return 0;
    }

    // The index of an entry value; false when the value names no entry.
    bool IndexOfEntryValue(uint32_t value, T &index) const
    {
        if (entries_ == nullptr) {
            index = value;
            return index < kMaxEntries;
        }
        for (uint32_t i = 0; i < count_ && i < kMaxEntries; ++i)
            if (entries_[i] == value) {
                index = i;
                return true;
            }
        return false;
    }

private:
    const uint32_t *entries_;
    uint32_t count_;
    uint32_t validMask_;
};

// A writable enumeration register without header.
template <typename T>
class EnumRWRegisterValueOnly : public EnumRORegister<T> {
public:
    using EnumRORegister<T>::EnumRORegister;
    using EnumRORegister<T>::kValueSize;

    uint16_t write(uint32_t offset, const void *source, uint32_t length) override
    {
        return this->WriteWord(
            offset, source, length, HeaderSize(), kValueSize,
            // A stored index outside the table is patched as 0, so that a
            // whole-word write can still replace it.
            [this](uint64_t &word) {
                const uint16_t status = this->FetchEntryValue(word);
                if (status == RegisterAccessStatus::InvalidValue)
                    word = 0;
                return status == RegisterAccessStatus::InvalidValue ? uint16_t{0} : status;
            },
            [this](uint64_t word) { return CommitEntryValue(static_cast<uint32_t>(word)); });
    }

    virtual uint16_t setValue(const T *in) = 0;

protected:
    virtual uint32_t HeaderSize() const { return 0; }

private:
    uint16_t CommitEntryValue(uint32_t value)
    {
        T index{};
        if (!this->IndexOfEntryValue(value, index))
            return RegisterAccessStatus::InvalidValue;
        if (!this->Unchecked() && (this->validMask() & (1u << index)) == 0)
            return RegisterAccessStatus::InvalidValue;
        return setValue(&index);
    }
};

// A writable enumeration register whose header publishes the validity of each
// of the 32 possible entries as one word (1 valid, 0 not).
template <typename T>
class EnumRWRegister : public EnumRWRegisterValueOnly<T> {
public:
    using EnumRWRegisterValueOnly<T>::EnumRWRegisterValueOnly;
    using EnumRORegister<T>::kValueSize;
    using EnumRORegister<T>::kMaxEntries;
    static constexpr uint32_t kHeaderSize = 4 * kMaxEntries;

    uint32_t length() const override { return HeaderSize() + kValueSize; }
    uint16_t read(uint32_t offset, void *destination, uint32_t length) override
    {
        uint8_t header[kHeaderSize];
        for (uint32_t i = 0; i < kMaxEntries; ++i)
            StoreLittleEndian((this->validMask() >> i) & 1u, header + 4 * i, 4);
        return this->ReadWord(offset, destination, length, header, HeaderSize(), kValueSize,
                              [this](uint64_t &word) { return this->FetchEntryValue(word); });
    }

protected:
    uint32_t HeaderSize() const override { return this->ValueOnly() ? 0 : kHeaderSize; }
};
