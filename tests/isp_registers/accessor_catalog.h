#pragma once

#include "isp_registers/core/register_access.h"

#include <cstdint>
#include <type_traits>
#include <vector>

class IspSensor;

namespace isp_test {

enum class AccessorForm {
    RawGetter,
    ScaledGetter,
    FlagSetter,
    WordSetter,
    FixedPointWordSetter,
    CheckedIntegerSetter,
    CheckedScaledSetter,
};

// A raw getter's result with what its type was.
struct RawResult {
    std::uint64_t value;
    unsigned bits;
    bool isUnsigned;
};

template <typename Integer> RawResult rawResult(Integer value)
{
    static_assert(std::is_integral_v<Integer>);
    return {static_cast<std::uint64_t>(value), unsigned(sizeof(Integer) * 8), std::is_unsigned_v<Integer>};
}

// One generated accessor with its table row and a call of it.
struct AccessorEntry {
    const char *block;
    const char *name; // <NAME> of get_<NAME> / set_<NAME>
    AccessorForm form;
    isp::FieldLayout field;
    bool wholeRegister;   // the row is the register's whole-register pair
    const char *printedRange; // checked setters: the range as the table prints it

    RawResult (*rawGetter)(IspSensor &) = nullptr;
    double (*scaledGetter)(IspSensor &) = nullptr;
    void (*flagSetter)(IspSensor &, bool) = nullptr;
    void (*wordSetter)(IspSensor &, std::uint32_t) = nullptr;
    void (*doubleSetter)(IspSensor &, double) = nullptr;
    void (*integerSetter)(IspSensor &, std::int32_t) = nullptr;
};

template <typename Slot, typename Invoker>
AccessorEntry entry(const char *block, const char *name, AccessorForm form, isp::FieldLayout field, bool whole,
                    const char *printedRange, Slot AccessorEntry::*slot, Invoker invoker)
{
    AccessorEntry result{block, name, form, field, whole, printedRange};
    result.*slot = invoker;
    return result;
}

// Every accessor of IspSensor, generated from the register tables.
std::vector<AccessorEntry> allAccessors();

} // namespace isp_test
