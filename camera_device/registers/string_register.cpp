#include "camera_device/registers/string_register.h"

#include <algorithm>
#include <cstring>

namespace {

// Length of a text, looking at no more than limit characters.
uint32_t BoundedLength(const char *text, uint32_t limit)
{
    if (text == nullptr)
        return 0;
    uint32_t n = 0;
    while (n < limit && text[n] != '\0')
        ++n;
    return n;
}

} // namespace

void StringRORegister::setMaxLength(uint32_t maxLength)
{
    maxLength_ = std::min(maxLength, kMaxLength);
}

uint16_t StringRORegister::read(uint32_t offset, void *destination, uint32_t length)
{
    if (const uint16_t status = CheckRequest(offset, destination, length))
        return status;
    return ReadText({offset, static_cast<uint8_t *>(destination), length});
}

uint16_t StringRORegister::ReadText(ReadRequest request)
{
    if (const uint16_t status = CheckReadable())
        return status;
    const char *text = nullptr;
    if (const uint16_t status = getValue(&text))
        return status;
    std::memset(request.destination, 0, request.length);
    CopyValueBytes(request, reinterpret_cast<const uint8_t *>(text), BoundedLength(text, ValueSize()));
    return 0;
}

uint16_t StringRWRegisterValueOnly::write(uint32_t offset, const void *source, uint32_t length)
{
    uint32_t valueOffset = 0;
    if (const uint16_t status = BeginWrite(offset, source, length, HeaderSize(), valueOffset))
        return status;
    const char *current = nullptr;
    if (const uint16_t status = getValue(&current))
        return status;

    // The value's bytes end at the rounded block size, at most kMaxLength, so
    // the patch fits; the text is then cut at the maximum length.
    char working[kMaxLength + 1] = {};
    const uint32_t n = maxLength();
    std::memcpy(working, current == nullptr ? "" : current, BoundedLength(current, n));
    const uint32_t patched = std::min(length, ValueSize() - std::min(valueOffset, ValueSize()));
    if (patched != 0)
        std::memcpy(working + valueOffset, source, patched);
    working[n] = '\0';
    const char *text = working;
    return setValue(&text);
}

uint16_t StringRWRegister::read(uint32_t offset, void *destination, uint32_t length)
{
    if (const uint16_t status = CheckRequest(offset, destination, length))
        return status;
    ReadRequest request{offset, static_cast<uint8_t *>(destination), length};
    uint8_t header[kHeaderSize];
    StoreLittleEndian(maxLength(), header, kHeaderSize);
    CopyHeader(request, header, HeaderSize());
    return ReadText(request);
}
