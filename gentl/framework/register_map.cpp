#include "gentl/framework/register_map.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint64_t kInvalidAddress = ~uint64_t{0};

std::string RegisterText(uint64_t address, const std::string &what)
{
    return "Register " + std::to_string(address) + what;
}

void RefuseInvalidAddress(uint64_t address)
{
    if (address == kInvalidAddress)
        throw std::invalid_argument("Address is invalid.");
}

size_t RoundUpToFour(size_t length)
{
    return (length + 3) & ~size_t{3};
}

} // namespace

CRegisterMap::~CRegisterMap()
{
    Clear();
}

void CRegisterMap::Clear()
{
    registers_.clear();
}

void CRegisterMap::DeclareRegister(uint64_t address, int32_t access, const void *source, size_t length,
                                   IRegisterSpace *hook)
{
    RefuseInvalidAddress(address);
    if (registers_.count(address) != 0)
        throw std::runtime_error(RegisterText(address, " already declared."));

    auto reg = std::make_unique<Register>(Register{access, {}, hook});
    if (source != nullptr) {
        reg->bytes.assign(RoundUpToFour(length), 0);
        if (length != 0)
            std::memcpy(reg->bytes.data(), source, length);
    }
    registers_.emplace(address, std::move(reg));
}

void CRegisterMap::DeclareStringRegister(uint64_t address, int32_t access, const char *text, size_t length,
                                         IRegisterSpace *hook)
{
    std::vector<char> buffer(length, '\0');
    if (text != nullptr && length != 0)
        std::memcpy(buffer.data(), text, std::min(std::strlen(text) + 1, length));
    DeclareRegister(address, access, buffer.data(), length, hook);
}

void CRegisterMap::DeclareUInt32Register(uint64_t address, int32_t access, uint32_t value, IRegisterSpace *hook)
{
    DeclareRegister(address, access, &value, sizeof value, hook);
}

void CRegisterMap::DeclareUInt64Register(uint64_t address, int32_t access, uint64_t value, IRegisterSpace *hook)
{
    DeclareRegister(address, access, &value, sizeof value, hook);
}

void CRegisterMap::Read(uint64_t address, void *destination, size_t length)
{
    ReadRegister(address, destination, length, false);
}

void CRegisterMap::Write(uint64_t address, const void *source, size_t length)
{
    WriteRegister(address, source, length, false);
}

void CRegisterMap::WriteString(uint64_t address, const char *text)
{
    WriteRegister(address, text, std::strlen(text) + 1, false);
}

uint32_t CRegisterMap::ReadUInt32(uint64_t address)
{
    uint32_t value = 0;
    ReadRegister(address, &value, sizeof value, false);
    return value;
}

void CRegisterMap::WriteUInt32(uint64_t address, uint32_t value)
{
    WriteRegister(address, &value, sizeof value, false);
}

void CRegisterMap::WriteUInt64(uint64_t address, uint64_t value)
{
    WriteRegister(address, &value, sizeof value, false);
}

void CRegisterMap::ReadPort(uint64_t address, void *destination, size_t length)
{
    ReadRegister(address, destination, length, true);
}

void CRegisterMap::WritePort(uint64_t address, const void *source, size_t length)
{
    WriteRegister(address, source, length, true);
}

void CRegisterMap::ReadRegister(uint64_t address, void *destination, size_t length, bool checked)
{
    RefuseInvalidAddress(address);
    auto found = FindRegister(address, true);
    if (found == registers_.end())
        throw std::invalid_argument(RegisterText(address, " is not available."));
    Register &reg = *found->second;
    if (checked && (reg.access & kReadable) == 0)
        throw access_error(RegisterText(address, " is not readable."));
    const size_t offset = OffsetOfRange(reg, found->first, address, length, "read");

    if (checked && reg.hook != nullptr)
        reg.hook->OnRegisterRead(found->first, reg.bytes.data(), reg.bytes.size());
    if (length != 0)
        std::memcpy(destination, reg.bytes.data() + offset, length);
}

void CRegisterMap::WriteRegister(uint64_t address, const void *source, size_t length, bool checked)
{
    RefuseInvalidAddress(address);
    auto found = FindRegister(address, true);
    if (found == registers_.end())
        throw std::invalid_argument(RegisterText(address, " is not available."));
    Register &reg = *found->second;
    if (checked && (reg.access & kWritable) == 0)
        throw access_error(RegisterText(address, " is not writable."));
    const size_t offset = OffsetOfRange(reg, found->first, address, length, "write");

    if (!checked || reg.hook == nullptr) {
        if (length != 0)
            std::memcpy(reg.bytes.data() + offset, source, length);
        return;
    }
    scratch_ = reg.bytes;
    if (length != 0)
        std::memcpy(reg.bytes.data() + offset, source, length);
    try {
        reg.hook->OnRegisterWrite(found->first, reg.bytes.data(), reg.bytes.size());
    } catch (...) {
        reg.bytes = scratch_;
        throw;
    }
}

CRegisterMap::RegisterTable::iterator CRegisterMap::FindRegister(uint64_t address, bool insideAllowed)
{
    auto exact = registers_.find(address);
    if (exact != registers_.end() || !insideAllowed)
        return exact;
    for (auto it = registers_.begin(); it != registers_.end() && it->first <= address; ++it) {
        if (address - it->first < it->second->bytes.size())
            return it;
    }
    return registers_.end();
}

// The offset of [address, address + length) inside the register starting at
// `start`; the test is written so that no sum can wrap around.
size_t CRegisterMap::OffsetOfRange(const Register &reg, uint64_t start, uint64_t address, size_t length,
                                   const char *direction)
{
    const uint64_t offset = address - start;
    const uint64_t size = reg.bytes.size();
    if (offset > size || length > size - offset)
        throw std::out_of_range(RegisterText(address, std::string(" ") + direction + " access range error."));
    return static_cast<size_t>(offset);
}

uint32_t GetRegisterDataUInt32(const uint8_t *pUiRegisterData, size_t uiRegisterDataSize)
{
    if (pUiRegisterData == nullptr)
        throw std::invalid_argument("pUiRegisterData is not valid.");
    if (uiRegisterDataSize < sizeof(uint32_t))
        throw std::invalid_argument("uiRegisterDataSize is to small");
    uint32_t value = 0;
    std::memcpy(&value, pUiRegisterData, sizeof value);
    return value;
}

namespace {

template <typename Value>
void SetRegisterData(Value value, uint8_t *pUiRegisterData, size_t uiRegisterDataSize)
{
    if (pUiRegisterData == nullptr)
        throw std::invalid_argument("pUiRegisterData is not valid.");
    if (uiRegisterDataSize != sizeof(Value))
        throw std::invalid_argument("uiRegisterDataSize not match needed size");
    std::memcpy(pUiRegisterData, &value, sizeof value);
}

} // namespace

void SetRegisterDataUInt32(uint32_t value, uint8_t *pUiRegisterData, size_t uiRegisterDataSize)
{
    SetRegisterData(value, pUiRegisterData, uiRegisterDataSize);
}

void SetRegisterDataUInt64(uint64_t value, uint8_t *pUiRegisterData, size_t uiRegisterDataSize)
{
    SetRegisterData(value, pUiRegisterData, uiRegisterDataSize);
}
