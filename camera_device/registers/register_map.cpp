#include "camera_device/registers/register_map.h"

#include <algorithm>
#include <cstring>

#include "platform/never_destroyed.h"

uint16_t TableRegisterConfig::MapStatus(uint16_t status, RegisterAccess access)
{
    if (!RegisterAccessStatus::IsInternal(status))
        return status;
    const int index = status - RegisterAccessStatus::kFirst;
    return access == RegisterAccess::Read ? onRead_[index] : onWrite_[index];
}

TableRegisterConfig::TableRegisterConfig(uint16_t unmappedRead, uint16_t unmappedWrite, const StatusTable &onRead,
                                         const StatusTable &onWrite)
    : unmappedRead_(unmappedRead), unmappedWrite_(unmappedWrite)
{
    std::copy(onRead, onRead + kRefusals, onRead_);
    std::copy(onWrite, onWrite + kRefusals, onWrite_);
}

// Table columns: NotImplemented, WriteUnavailable, ReadUnavailable,
// WriteProtected, WriteOnly, InvalidValue.
namespace {
using namespace GenCPStatus;
constexpr TableRegisterConfig::StatusTable kDefaultOnRead = {Success,      WriteProtect, Success,
                                                             WriteProtect, AccessDenied, InvalidParameter};
constexpr TableRegisterConfig::StatusTable kDefaultOnWrite = {InvalidAddress, WriteProtect, AccessDenied,
                                                              WriteProtect,   AccessDenied, InvalidParameter};
constexpr TableRegisterConfig::StatusTable kBootstrap = {InvalidAddress, AccessDenied, AccessDenied,
                                                         WriteProtect,   AccessDenied, AccessDenied};
} // namespace

DefaultRegisterConfig::DefaultRegisterConfig()
    : TableRegisterConfig(GenCPStatus::Success, GenCPStatus::InvalidAddress, kDefaultOnRead, kDefaultOnWrite)
{
}

DefaultRegisterConfig &DefaultRegisterConfig::Shared()
{
    static platform::NeverDestroyed<DefaultRegisterConfig> shared;
    return shared.get();
}

BootstrapRegisterConfig::BootstrapRegisterConfig()
    : TableRegisterConfig(GenCPStatus::InvalidAddress, GenCPStatus::InvalidAddress, kBootstrap, kBootstrap)
{
}

RegisterMap::RegisterMap(uint32_t length, const RegisterMapEntry *entries, uint32_t count, IRegisterMapConfig *policy)
    : length_(length), entries_(entries), count_(entries == nullptr ? 0 : count),
      policy_(policy != nullptr ? policy : &DefaultRegisterConfig::Shared())
{
}

uint16_t RegisterMap::read(uint32_t address, void *destination, uint32_t length)
{
    if (length == 0)
        return 0;
    if (destination == nullptr)
        return GenCPStatus::InvalidParameter;
    auto *bytes = static_cast<uint8_t *>(destination);
    std::memset(bytes, 0, length);
    return Walk(address, length, RegisterAccess::Read,
                [bytes](IRegister &reg, uint32_t offset, uint32_t position, uint32_t count) {
                    return reg.read(offset, bytes + position, count);
                });
}

uint16_t RegisterMap::write(uint32_t address, const void *source, uint32_t length)
{
    if (length == 0)
        return 0;
    if (source == nullptr)
        return GenCPStatus::InvalidParameter;
    const auto *bytes = static_cast<const uint8_t *>(source);
    return Walk(address, length, RegisterAccess::Write,
                [bytes](IRegister &reg, uint32_t offset, uint32_t position, uint32_t count) {
                    return reg.write(offset, bytes + position, count);
                });
}

// Addresses are taken in 64 bits, so that neither a request nor an entry
// reaching the top of the 32-bit space wraps around.
template <typename Piece>
uint16_t RegisterMap::Walk(uint32_t address, uint32_t length, RegisterAccess access, Piece &&piece)
{
    uint64_t position = address;
    const uint64_t end = uint64_t{address} + length;
    const RegisterMapEntry *entry = FindFirstEndingAfter(position);
    const RegisterMapEntry *last = entries_ + count_;
    for (; position < end; ++entry) {
        if (entry == last)
            return OnUnmapped(access);
        const uint64_t entryStart = entry->start;
        const uint64_t entryEnd = entryStart + entry->reg->length();
        if (entryEnd == entryStart)
            continue;
        const uint64_t pieceStart = std::max(position, entryStart);
        const uint64_t pieceEnd = std::min(end, entryEnd);
        if (pieceStart >= pieceEnd)
            return OnUnmapped(access);
        if (pieceStart > position)
            if (const uint16_t status = OnUnmapped(access))
                return status;
        const uint16_t status =
            piece(*entry->reg, static_cast<uint32_t>(pieceStart - entryStart),
                  static_cast<uint32_t>(pieceStart - address), static_cast<uint32_t>(pieceEnd - pieceStart));
        if (const uint16_t mapped = policy_->MapStatus(status, access))
            return mapped;
        position = pieceEnd;
    }
    return 0;
}

// The entries are sorted and do not overlap, so the first entry ending after
// the address is the last one starting at or before it, unless that one ends
// at or before the address; the search itself asks no register for its length.
const RegisterMapEntry *RegisterMap::FindFirstEndingAfter(uint64_t address) const
{
    const RegisterMapEntry *end = entries_ + count_;
    const RegisterMapEntry *next = std::partition_point(
        entries_, end, [address](const RegisterMapEntry &entry) { return entry.start <= address; });
    if (next == entries_)
        return next;
    const RegisterMapEntry *candidate = next - 1;
    return uint64_t{candidate->start} + candidate->reg->length() > address ? candidate : next;
}

uint16_t RegisterMap::OnUnmapped(RegisterAccess access)
{
    return access == RegisterAccess::Read ? policy_->OnUnmappedRead() : policy_->OnUnmappedWrite();
}

uint32_t FindEntryIndex(const uint32_t *values, int32_t count, uint32_t value)
{
    for (int32_t i = 0; values != nullptr && i < count; ++i)
        if (values[i] == value)
            return static_cast<uint32_t>(i);
    return 0;
}

void MarkEntries(const uint32_t *positions, int32_t count, const uint8_t *flags, uint8_t *table, int32_t tableSize)
{
    if (table == nullptr || tableSize <= 0)
        return;
    std::memset(table, 0, static_cast<size_t>(tableSize));
    for (int32_t i = 0; i < count; ++i)
        if (flags[i] != 0 && positions[i] < static_cast<uint32_t>(tableSize))
            table[positions[i]] = 1;
}
