#include "isp_registers/core/register_access.h"

#include "camera_mcu/bus_device.h"
#include "isp_registers/core/range_refusal.h"

#include <cmath>
#include <limits>

namespace isp {
namespace {

unsigned fieldWidth(const FieldLayout &field)
{
    return field.hi - field.lo + 1u;
}

std::uint64_t fieldMask(const FieldLayout &field)
{
    return ((std::uint64_t{1} << fieldWidth(field)) - 1u) << field.lo;
}

bool coversRegister(const FieldLayout &field)
{
    return fieldWidth(field) == field.registerWidth;
}

std::uint32_t readRegister(mcm::BusDevice &bus, const FieldLayout &field)
{
    if (field.registerWidth == 16) {
        std::uint16_t value = 0;
        bus.read16(field.address, &value);
        return value;
    }
    std::uint32_t value = 0;
    bus.read32(field.address, &value);
    return value;
}

void writeRegister(mcm::BusDevice &bus, const FieldLayout &field, std::uint32_t value)
{
    if (field.registerWidth == 16)
        bus.write16(field.address, static_cast<std::uint16_t>(value));
    else
        bus.write32(field.address, value);
}

std::uint32_t extractField(std::uint32_t registerValue, const FieldLayout &field)
{
    return static_cast<std::uint32_t>((registerValue & fieldMask(field)) >> field.lo);
}

// Stores raw (two's complement when negative) into the field: the whole
// register in one write, else read, replace the field's bits, write back.
void storeField(mcm::BusDevice &bus, const FieldLayout &field, std::uint64_t raw)
{
    if (coversRegister(field)) {
        writeRegister(bus, field, static_cast<std::uint32_t>(raw));
        return;
    }
    const std::uint64_t mask = fieldMask(field);
    const std::uint64_t old = readRegister(bus, field);
    writeRegister(bus, field, static_cast<std::uint32_t>((old & ~mask) | ((raw << field.lo) & mask)));
}

struct RawRange {
    std::int64_t min;
    std::int64_t max;
};

RawRange rawRange(const FieldLayout &field)
{
    const unsigned width = fieldWidth(field);
    if (field.isSigned)
        return {-(std::int64_t{1} << (width - 1)), (std::int64_t{1} << (width - 1)) - 1};
    return {0, (std::int64_t{1} << width) - 1};
}

// The raw form of a value for a checked scaled field; a value out of range
// is refused, shown as its rounded and saturated raw form times 2^k.
std::int64_t checkedRaw(const char *name, const FieldLayout &field, double value)
{
    const bool wide = coversRegister(field) && field.registerWidth == 32;
    const std::int64_t raw = toRaw(value, field.scaleExponent, wide);
    const RawRange range = rawRange(field);
    if (raw < range.min || raw > range.max) {
        if (field.scaleExponent == 0)
            refuseInteger(name, raw, range.min, range.max);
        refuseScaled(name, std::ldexp(static_cast<double>(raw), field.scaleExponent),
                     std::ldexp(static_cast<double>(range.min), field.scaleExponent),
                     std::ldexp(static_cast<double>(range.max), field.scaleExponent));
    }
    return raw;
}

} // namespace

std::int64_t toRaw(double value, int scaleExponent, bool wide)
{
    const double x = std::ldexp(value, -scaleExponent);
    const double rounded = (x < 0.0 || std::isnan(x)) ? x - 0.5 : x + 0.5;
    if (std::isnan(rounded))
        return 0;
    const double truncated = std::trunc(rounded);
    const double limit = wide ? 0x1p63 : 0x1p31;
    const std::int64_t max = wide ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int32_t>::max();
    const std::int64_t min = wide ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int32_t>::min();
    if (truncated >= limit)
        return max;
    if (truncated < -limit)
        return min;
    return static_cast<std::int64_t>(truncated);
}

std::uint16_t readRaw16(mcm::BusDevice &bus, const FieldLayout &field)
{
    return static_cast<std::uint16_t>(extractField(readRegister(bus, field), field));
}

std::uint32_t readRaw32(mcm::BusDevice &bus, const FieldLayout &field)
{
    return extractField(readRegister(bus, field), field);
}

double readScaled(mcm::BusDevice &bus, const FieldLayout &field)
{
    const std::uint32_t raw = extractField(readRegister(bus, field), field);
    const unsigned width = fieldWidth(field);
    std::int64_t value = raw;
    if (field.isSigned && ((raw >> (width - 1)) & 1u))
        value -= std::int64_t{1} << width;
    return std::ldexp(static_cast<double>(value), field.scaleExponent);
}

void writeFlag(mcm::BusDevice &bus, const FieldLayout &field, bool value)
{
    const std::uint32_t bit = std::uint32_t{1} << field.lo;
    const std::uint32_t old = readRegister(bus, field);
    writeRegister(bus, field, value ? (old | bit) : (old & ~bit));
}

void writeWord(mcm::BusDevice &bus, const FieldLayout &field, std::uint32_t value)
{
    bus.write32(field.address, value);
}

void writeFixedPointWord(mcm::BusDevice &bus, const FieldLayout &field, double value)
{
    const std::int64_t raw = toRaw(value, field.scaleExponent, false);
    bus.write32(field.address, static_cast<std::uint32_t>(raw));
}

void checkInteger(const char *name, const FieldLayout &field, std::int32_t value)
{
    const RawRange range = rawRange(field);
    if (value < range.min || value > range.max)
        refuseInteger(name, value, range.min, range.max);
}

void writeCheckedInteger(mcm::BusDevice &bus, const char *name, const FieldLayout &field, std::int32_t value)
{
    checkInteger(name, field, value);
    storeField(bus, field, static_cast<std::uint64_t>(value));
}

void checkScaled(const char *name, const FieldLayout &field, double value)
{
    (void)checkedRaw(name, field, value);
}

void writeCheckedScaled(mcm::BusDevice &bus, const char *name, const FieldLayout &field, double value)
{
    storeField(bus, field, static_cast<std::uint64_t>(checkedRaw(name, field, value)));
}

} // namespace isp
