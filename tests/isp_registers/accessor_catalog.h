#pragma once

#include "isp_registers/core/register_access.h"
#include "tests/isp_registers/register_table_model.h"

#include <cstdint>
#include <type_traits>
#include <vector>

class IspSensor;

namespace isp_test {

// A raw getter's result with what its type was.
struct RawResult {
    std::uint64_t value;
    unsigned bits;
    bool isUnsigned;
};

template <typename Integer>
RawResult rawResult(Integer value)
{
    static_assert(std::is_integral_v<Integer>);
    return {static_cast<std::uint64_t>(value), unsigned(sizeof(Integer) * 8), std::is_unsigned_v<Integer>};
}

// One generated accessor: its name, its form and a call of it. The generator
// also hands over the accessor's table row (layout, whole register, printed
// range); the tests drop it and take every layout from the tables themselves
// (register_table_model.h), so that a generated accessor is never checked
// against the generator's own reading of its row.
struct AccessorEntry {
    const char *block;
    const char *name; // <NAME> of get_<NAME> / set_<NAME>
    AccessorForm form;

    RawResult (*rawGetter)(IspSensor &) = nullptr;
    double (*scaledGetter)(IspSensor &) = nullptr;
    void (*flagSetter)(IspSensor &, bool) = nullptr;
    void (*wordSetter)(IspSensor &, std::uint32_t) = nullptr;
    void (*doubleSetter)(IspSensor &, double) = nullptr;
    void (*integerSetter)(IspSensor &, std::int32_t) = nullptr;
};

template <typename Slot, typename Invoker>
AccessorEntry entry(const char *block, const char *name, AccessorForm form, isp::FieldLayout /*generatorsLayout*/,
                    bool /*generatorsWhole*/, const char * /*generatorsRange*/, Slot AccessorEntry::*slot,
                    Invoker invoker)
{
    AccessorEntry result{block, name, form};
    result.*slot = invoker;
    return result;
}

// Every accessor of IspSensor, generated from the register tables.
std::vector<AccessorEntry> allAccessors();

} // namespace isp_test
