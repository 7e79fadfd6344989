/*
 * Implements the flag checks of RegisterBase and the pieces ReadWord and WriteWord are built from:
 * request bounds, header copying, write opening and value byte copying. Statuses follow a fixed
 * order: Implemented is checked first, then Available, then the lock or write-only bit. Unchecked
 * skips the write checks, yet a read-only register still refuses.
 */
#include "camera_device/registers/register.h"

#include <algorithm>
#include <cstring>

// A bare RegisterBase has nothing to read, so an available one reports WriteOnly and an
// unavailable one reports ReadUnavailable.
uint16_t RegisterBase::read(uint32_t, void *, uint32_t)
{
    if (!hasFlag(RegisterFlag::Implemented))
        return RegisterAccessStatus::NotImplemented;
    return hasFlag(RegisterFlag::Available) ? RegisterAccessStatus::WriteOnly : RegisterAccessStatus::ReadUnavailable;
}

uint16_t RegisterBase::write(uint32_t, const void *, uint32_t)
{
    return RefuseReadOnlyWrite();
}

uint16_t RegisterBase::CheckReadable() const
{
    if (!hasFlag(RegisterFlag::Implemented))
        return RegisterAccessStatus::NotImplemented;
    if (!hasFlag(RegisterFlag::Available))
        return RegisterAccessStatus::ReadUnavailable;
    if (hasFlag(RegisterFlag::WriteOnly))
        return RegisterAccessStatus::WriteOnly;
    return 0;
}

uint16_t RegisterBase::CheckWritable() const
{
    // Unchecked skips every flag, Implemented included.
    if (Unchecked())
        return 0;
    if (!hasFlag(RegisterFlag::Implemented))
        return RegisterAccessStatus::NotImplemented;
    if (!hasFlag(RegisterFlag::Available))
        return RegisterAccessStatus::WriteUnavailable;
    if (hasFlag(RegisterFlag::WriteLocked))
        return RegisterAccessStatus::WriteProtected;
    return 0;
}

uint16_t RegisterBase::RefuseReadOnlyWrite() const
{
    // Even under Unchecked, a register without a writable value refuses with WriteProtected.
    if (Unchecked())
        return RegisterAccessStatus::WriteProtected;
    if (!hasFlag(RegisterFlag::Implemented))
        return RegisterAccessStatus::NotImplemented;
    return hasFlag(RegisterFlag::Available) ? RegisterAccessStatus::WriteProtected
                                            : RegisterAccessStatus::WriteUnavailable;
}

uint16_t RegisterBase::CheckRequest(uint32_t offset, const void *buffer, uint32_t length) const
{
    // The sum is widened to 64 bits so it cannot wrap. For example, offset 0xFFFFFFFF with length
    // 2 is refused.
    if (uint64_t{offset} + length > this->length())
        return GenCPStatus::InvalidAddress;
    if (buffer == nullptr && length != 0)
        return GenCPStatus::InvalidParameter;
    return 0;
}

void RegisterBase::CopyHeader(ReadRequest &request, const uint8_t *header, uint32_t headerSize) const
{
    if (ValueOnly())
        return;
    // When the request lies wholly past the header, the offset is shifted into value coordinates.
    // For example, header 12 and offset 14 become value offset 2.
    if (request.offset >= headerSize) {
        request.offset -= headerSize;
        return;
    }
    // For example, header 12, offset 8 and length 8 copy 4 header bytes and leave offset 0 and
    // length 4 for the value.
    const uint32_t copied = std::min(headerSize - request.offset, request.length);
    std::memcpy(request.destination, header + request.offset, copied);
    request.destination += copied;
    request.length -= copied;
    request.offset = 0;
}

uint16_t RegisterBase::BeginWrite(uint32_t offset, const void *source, uint32_t length, uint32_t headerSize,
                                  uint32_t &valueOffset) const
{
    if (const uint16_t status = CheckRequest(offset, source, length))
        return status;
    // A write starting inside the header is refused before the flags are consulted, even if it
    // reaches the value.
    if (offset < headerSize)
        return RegisterAccessStatus::WriteProtected;
    valueOffset = offset - headerSize;
    return CheckWritable();
}

void RegisterBase::CopyValueBytes(const ReadRequest &request, const uint8_t *value, uint32_t valueSize)
{
    // After CheckRequest, this is reached only by a request with nothing left to copy, such as a
    // zero-length read at the block's end.
    if (request.offset >= valueSize)
        return;
    std::memcpy(request.destination, value + request.offset, std::min(valueSize - request.offset, request.length));
}
