/*
 * Implements the boolean registers on top of RegisterBase's ReadWord and WriteWord. FetchWord
 * turns getValue's result into the word 1 or 0. A write patches that fetched word with the written
 * bytes, and CommitWord checks the patched word against the allowed mask before calling setValue.
 */
#include "camera_device/registers/bool_register.h"

uint16_t BoolRORegister::read(uint32_t offset, void *destination, uint32_t length)
{
    return ReadWord(offset, destination, length, nullptr, 0, kValueSize,
                    [this](uint64_t &word) { return FetchWord(word); });
}

uint16_t BoolRORegister::FetchWord(uint64_t &word)
{
    bool value = false;
    const uint16_t status = getValue(&value);
    word = value ? 1 : 0;
    return status;
}

uint16_t BoolRWRegisterValueOnly::write(uint32_t offset, const void *source, uint32_t length)
{
    return WriteWord(
        offset, source, length, HeaderSize(), kValueSize, [this](uint64_t &word) { return FetchWord(word); },
        [this](uint64_t word) { return CommitWord(word); });
}

uint16_t BoolRWRegisterValueOnly::CommitWord(uint64_t word)
{
    // Any nonzero patched word is true. For example, with a stored 0, writing byte 0x02 at value
    // offset 1 gives word 0x200, which is true and is refused if allowed_ holds only False.
    const bool value = word != 0;
    if (!Unchecked() && (allowed_ & (value ? BoolAllowed::True : BoolAllowed::False)) == 0)
        return RegisterAccessStatus::InvalidValue;
    return setValue(&value);
}

uint16_t BoolRWRegister::read(uint32_t offset, void *destination, uint32_t length)
{
    uint8_t header[kHeaderSize];
    // The first header word says whether false may be written and the second whether true may be
    // written. Under ValueOnly, HeaderSize() is 0, so ReadWord skips the header.
    StoreLittleEndian(allowed() & BoolAllowed::False ? 1 : 0, header, 4);
    StoreLittleEndian(allowed() & BoolAllowed::True ? 1 : 0, header + 4, 4);
    return ReadWord(offset, destination, length, header, HeaderSize(), kValueSize,
                    [this](uint64_t &word) { return FetchWord(word); });
}
