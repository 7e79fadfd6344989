#pragma once

#include <cstdint>

// Refusal codes of the emulated registers; a register map turns them into
// GenCP status codes through its policy.
namespace RegisterAccessStatus {
enum : uint16_t {
    NotImplemented = 0xE001,
    WriteUnavailable = 0xE002,
    ReadUnavailable = 0xE003,
    WriteProtected = 0xE004,
    WriteOnly = 0xE005,
    InvalidValue = 0xE006,
};
constexpr uint16_t kFirst = NotImplemented;
constexpr uint16_t kLast = InvalidValue;
constexpr bool IsInternal(uint16_t status)
{
    return status >= kFirst && status <= kLast;
}
} // namespace RegisterAccessStatus

// The GenCP status codes a register access can end with.
namespace GenCPStatus {
enum : uint16_t {
    Success = 0,
    InvalidParameter = 0x8002,
    InvalidAddress = 0x8003,
    WriteProtect = 0x8004,
    AccessDenied = 0x8006,
};
} // namespace GenCPStatus
