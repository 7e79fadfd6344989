#pragma once

#include <cstdint>

namespace mcm {
class BusDevice;
}

// The arithmetic behind every generated IspSensor accessor. Each accessor is
// one call into one of these functions with the layout of its field; the
// functions make the accessor's bus transfers and nothing else on their
// success path. Range-checked writes that refuse a value log it on the
// CameraModule logger and throw std::range_error before any transfer.
namespace isp {

// Where a field lives: register address and width, bits hi..lo, whether the
// field is two's complement and the exponent k of its scale 2^k.
struct FieldLayout {
    std::uint16_t address;
    std::uint8_t registerWidth; // 16 or 32
    std::uint8_t hi;
    std::uint8_t lo;
    bool isSigned;
    std::int8_t scaleExponent;
};

// Raw getter: (register AND mask) >> lo, never sign-extended.
std::uint16_t readRaw16(mcm::BusDevice &bus, const FieldLayout &field);
std::uint32_t readRaw32(mcm::BusDevice &bus, const FieldLayout &field);

// Scaled getter: the field, sign-extended when signed, times 2^k.
double readScaled(mcm::BusDevice &bus, const FieldLayout &field);

// Flag setter: read the register, set or clear the field's bit, write it back.
void writeFlag(mcm::BusDevice &bus, const FieldLayout &field, bool value);

// Word setter: the value as the whole 32-bit register.
void writeWord(mcm::BusDevice &bus, const FieldLayout &field, std::uint32_t value);

// Fixed-point word setter: the value converted to raw, saturated to the
// signed 32-bit range, as the whole 32-bit register. Never refuses.
void writeFixedPointWord(mcm::BusDevice &bus, const FieldLayout &field, double value);

// Checked integer setter: accepts 0 <= value <= 2^w - 1.
void writeCheckedInteger(mcm::BusDevice &bus, const char *name, const FieldLayout &field, std::int32_t value);

// Checked scaled setter: accepts a value whose raw form lies in the field's
// raw range.
void writeCheckedScaled(mcm::BusDevice &bus, const char *name, const FieldLayout &field, double value);

// The checks of the two checked setters alone: a value the setter would
// refuse is refused the same way (logged and thrown); no transfer either way.
void checkInteger(const char *name, const FieldLayout &field, std::int32_t value);
void checkScaled(const char *name, const FieldLayout &field, double value);

// The conversion of a double to a raw field value: v times 2^-k, rounded
// half away from zero, truncated and saturated to the signed 32-bit range
// (signed 64-bit when wide); NaN gives 0.
std::int64_t toRaw(double value, int scaleExponent, bool wide);

} // namespace isp
