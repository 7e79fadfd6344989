#pragma once

#include <cstddef>
#include <cstdint>

#include "camera_device/registers/register_status.h"

// Little-endian encoding of the values and header words of the register space.
// Defined here so that a read of a fixed-size value compiles to a few stores.
inline void StoreLittleEndian(uint64_t value, uint8_t *bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint64_t LoadLittleEndian(const uint8_t *bytes, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= uint64_t{bytes[i]} << (8 * i);
    return value;
}

// An addressable block of emulated registers. Offsets are relative to the
// start of the block; every call returns a 16-bit status, 0 for success.
class IRegister {
public:
    virtual ~IRegister() = default;
    virtual uint16_t read(uint32_t offset, void *destination, uint32_t length) = 0;
    virtual uint16_t write(uint32_t offset, const void *source, uint32_t length) = 0;
    virtual uint32_t length() const = 0;
};

namespace RegisterFlag {
enum : uint8_t {
    Implemented = 0x01,
    Available = 0x02,
    WriteLocked = 0x04,
    WriteOnly = 0x08,
    ValueOnly = 0x10, // the block has no header
    Unchecked = 0x20, // writes skip every access and value check
};
constexpr uint8_t kInitial = Implemented | Available;
} // namespace RegisterFlag

// Base of the typed registers: the access flags and the checks built on them.
// By itself it is a register that refuses every access.
class RegisterBase : public IRegister {
public:
    uint16_t read(uint32_t offset, void *destination, uint32_t length) override;
    // Refuses as a read-only register does.
    uint16_t write(uint32_t offset, const void *source, uint32_t length) override;

    uint8_t flags() const { return flags_; }
    void setFlags(uint8_t flags) { flags_ = flags; }
    void setFlag(uint8_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
    bool hasFlag(uint8_t flag) const { return (flags_ & flag) != 0; }

protected:
    // The part of a read request still to be served.
    struct ReadRequest {
        uint32_t offset;
        uint8_t *destination;
        uint32_t length;
    };

    uint16_t CheckReadable() const;
    uint16_t CheckWritable() const;
    uint16_t RefuseReadOnlyWrite() const;
    // A request that leaves the block or has no buffer is refused before any
    // check; a map never makes one.
    uint16_t CheckRequest(uint32_t offset, const void *buffer, uint32_t length) const;
    // Copies the header part of the request and leaves the value part in it.
    void CopyHeader(ReadRequest &request, const uint8_t *header, uint32_t headerSize) const;
    // The request, header and access checks that open every write; on success
    // valueOffset is the write's offset into the value.
    uint16_t BeginWrite(uint32_t offset, const void *source, uint32_t length, uint32_t headerSize,
                        uint32_t &valueOffset) const;
    bool ValueOnly() const { return hasFlag(RegisterFlag::ValueOnly); }
    bool Unchecked() const { return hasFlag(RegisterFlag::Unchecked); }

    // Copies the bytes of an encoded value from the request's offset.
    static void CopyValueBytes(const ReadRequest &request, const uint8_t *value, uint32_t valueSize);

    // Fetches a word value (fetch(uint64_t&) returns a status) and encodes it.
    template <typename Fetch>
    static uint16_t FetchEncoded(Fetch &fetch, uint8_t *bytes, uint32_t valueSize)
    {
        uint64_t word = 0;
        if (const uint16_t status = fetch(word))
            return status;
        StoreLittleEndian(word, bytes, valueSize);
        return 0;
    }

    // The read of a register whose value is a little-endian word of valueSize
    // bytes after an optional header: fetch(uint64_t&) returns a status.
    template <typename Fetch>
    uint16_t ReadWord(uint32_t offset, void *destination, uint32_t length, const uint8_t *header, uint32_t headerSize,
                      uint32_t valueSize, Fetch &&fetch);
    // The write of such a register: the written bytes patch the fetched word,
    // and commit(uint64_t) checks and sets the patched word.
    template <typename Fetch, typename Commit>
    uint16_t WriteWord(uint32_t offset, const void *source, uint32_t length, uint32_t headerSize, uint32_t valueSize,
                       Fetch &&fetch, Commit &&commit);

private:
    uint8_t flags_ = RegisterFlag::kInitial;
};

template <typename Fetch>
uint16_t RegisterBase::ReadWord(uint32_t offset, void *destination, uint32_t length, const uint8_t *header,
                                uint32_t headerSize, uint32_t valueSize, Fetch &&fetch)
{
    if (const uint16_t status = CheckRequest(offset, destination, length))
        return status;
    ReadRequest request{offset, static_cast<uint8_t *>(destination), length};
    if (headerSize != 0)
        CopyHeader(request, header, headerSize);
    if (const uint16_t status = CheckReadable())
        return status;
    uint8_t bytes[sizeof(uint64_t)];
    if (const uint16_t status = FetchEncoded(fetch, bytes, valueSize))
        return status;
    CopyValueBytes(request, bytes, valueSize);
    return 0;
}

template <typename Fetch, typename Commit>
uint16_t RegisterBase::WriteWord(uint32_t offset, const void *source, uint32_t length, uint32_t headerSize,
                                 uint32_t valueSize, Fetch &&fetch, Commit &&commit)
{
    uint32_t valueOffset = 0;
    if (const uint16_t status = BeginWrite(offset, source, length, headerSize, valueOffset))
        return status;
    uint8_t bytes[sizeof(uint64_t)];
    if (const uint16_t status = FetchEncoded(fetch, bytes, valueSize))
        return status;
    const auto *written = static_cast<const uint8_t *>(source);
    for (uint32_t i = 0; i < length && valueOffset + i < valueSize; ++i)
        bytes[valueOffset + i] = written[i];
    return commit(LoadLittleEndian(bytes, valueSize));
}
