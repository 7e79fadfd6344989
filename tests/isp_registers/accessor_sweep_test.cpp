// Calls every accessor that the register tables ask for and checks it against
// the test's own reading of its table row (register_table_model.h): address,
// transfer width, field mask and shift, sign and scale, rounding and
// saturation, range refusals with their exact text, and no transfer beyond
// the accessor's own. The generated catalog serves only to find the call of
// each accessor by its name.

#include "isp_registers/isp_sensor.h"
#include "tests/isp_registers/accessor_catalog.h"
#include "tests/isp_registers/fake_isp_bus.h"
#include "tests/isp_registers/register_table_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

namespace isp_test {
namespace {

// Checks every accessor that the register tables define against an independent model of its table
// row. tableAccessors parses the tables once, and GeneratedCalls indexes the generated catalog by
// name, keeping getters and setters apart. Each test calls sweep with one accessor form; sweep
// finds the call for every row of that form and runs a check lambda on it. The checks preset the
// fake bus with fixed bit patterns, call the accessor, and compare its result and exact transfer
// log with what the model derives, including the refusal text for out-of-range values. Mismatches
// are collected rather than asserted singly, so one failing test lists up to 25 of them with their
// table file and line.
const std::uint32_t kPatterns[] = {0x00000000u, 0xFFFFFFFFu, 0xA5A5A5A5u, 0x5A5A5A5Au, 0x12345678u};

std::string describe(const std::vector<Transfer> &transfers)
{
    // Renders a transfer log for mismatch messages, each entry with a leading space and the
    // address and value in hex, or " nothing" when the log is empty. The stream returns to decimal
    // after each entry, so the next width prints in decimal.
    std::ostringstream text;
    for (const Transfer &t : transfers)
        text << (t.kind == Transfer::Kind::Read ? " read" : " write") << t.width << "(0x" << std::hex << t.address
             << ", 0x" << t.value << std::dec << ")";
    return transfers.empty() ? " nothing" : text.str();
}

// Collects the mismatches of a sweep and reports the first few.
class Mismatches {
public:
    // Counts every mismatch but keeps the text of only the first 25, each prefixed with its table
    // file and line.
    void add(const TableAccessor &row, const std::string &what)
    {
        if (list_.size() < 25)
            list_.push_back(row.block + ".tsv:" + std::to_string(row.line) + " " + row.name + ": " + what);
        ++count_;
    }
    void report() const
    {
        // The sweep fails through a single expectation on the count, so many mismatches give one
        // failure carrying the kept lines.
        std::string text;
        for (const auto &line : list_)
            text += "\n  " + line;
        EXPECT_EQ(count_, 0u) << text;
    }

private:
    std::vector<std::string> list_;
    std::size_t count_ = 0;
};

const std::vector<TableAccessor> &tableAccessors()
{
    // The tables are parsed on the first call only and shared by every test; a function-local
    // static is initialized once, even across threads.
    static const std::vector<TableAccessor> accessors = readRegisterTables(registerTableDirectory());
    return accessors;
}

// The generated accessors by name, getters and setters apart.
class GeneratedCalls {
public:
    GeneratedCalls()
    {
        // Getters and setters go into separate maps because a getter and a setter can share a
        // name. emplace keeps the first entry of a name; duplicates are caught by the catalog test
        // at the end.
        for (const AccessorEntry &entry : allAccessors())
            (isGetter(entry.form) ? getters_ : setters_).emplace(entry.name, entry);
    }
    const AccessorEntry *find(const TableAccessor &row) const
    {
        // Returns nullptr when nothing of that name and kind is generated. The row's form only
        // chooses the map, and sweep compares the entry's own form separately.
        const auto &index = isGetter(row.form) ? getters_ : setters_;
        const auto found = index.find(row.name);
        return found == index.end() ? nullptr : &found->second;
    }

private:
    std::map<std::string, AccessorEntry> getters_;
    std::map<std::string, AccessorEntry> setters_;
};

// The value of a checked setter's refusal text for a raw value: the integer
// itself when the setter is unscaled, else raw times 2^k as a stream prints a
// double by default.
std::string shownValue(const TableField &f, std::int64_t raw)
{
    // With scale exponent −12, for example, the raw 32768 is shown as 8 and −32768 as −8, while
    // with exponent 0 the raw −5 is shown as −5.
    std::ostringstream text;
    if (f.scaleExponent == 0)
        text << raw;
    else
        text << std::ldexp(static_cast<double>(raw), f.scaleExponent);
    return text.str();
}

class AccessorSweep : public ::testing::Test {
protected:
    // As in the example tests, the sensor owns the fake bus and bus_ is initialized first.
    AccessorSweep() : bus_(new FakeIspBus), sensor_(std::unique_ptr<mcm::BusDevice>(bus_)) {}

    void preset(const TableField &f, std::uint32_t value)
    {
        // The pattern is cut by registerMask(), so the stored value every check compares against
        // is pattern & registerMask().
        bus_->setRegister(f.address, f.registerWidth, value & f.registerMask());
        bus_->transfers.clear();
    }

    void expectTransfers(const TableAccessor &row, const std::string &call, const std::vector<Transfer> &expected)
    {
        // A differing log becomes a mismatch rather than a failed expectation, so the sweep
        // carries on with further calls.
        if (bus_->transfers != expected)
            mismatches_.add(row, call + " made" + describe(bus_->transfers) + ", expected" + describe(expected));
    }

    // The transfers of writing raw into the field over a register holding old.
    static std::vector<Transfer> fieldWrite(const TableField &f, std::uint32_t old, std::int64_t raw)
    {
        // A field covering its register is written at once, with the raw value, even a negative
        // one, cut by registerMask(). A narrower field costs a read of old, then a write of old
        // with only the field replaced.
        if (f.coversRegister())
            return {write(f.address, f.registerWidth, static_cast<std::uint32_t>(raw) & f.registerMask())};
        old &= f.registerMask();
        return {read(f.address, f.registerWidth, old), write(f.address, f.registerWidth, f.withField(old, raw))};
    }

    // Calls a checked setter that must refuse: the exact text, no transfer.
    void expectRefusal(const TableAccessor &row, const std::string &call, const std::string &shown,
                       const std::function<void()> &setter)
    {
        // Presets a fixed pattern and checks the range the table prints against the one derived
        // from the field. It then requires the setter to throw std::range_error with the exact
        // text and to make no transfer. Any other exception leaves this function and is reported
        // by checkCatching.
        const TableField &f = row.field;
        preset(f, 0xA5A5A5A5u);
        const std::string range = shownValue(f, f.rawMin()) + "..." + shownValue(f, f.rawMax());
        if (range != f.printedRange)
            mismatches_.add(row, "the table prints the range " + f.printedRange + ", the field's is " + range);
        const std::string expected = row.name + ": Value " + shown + " outside range " + range + ".";
        try {
            setter();
            mismatches_.add(row, call + " was accepted");
        } catch (const std::range_error &error) {
            if (error.what() != expected)
                mismatches_.add(row, call + " refused with \"" + error.what() + "\", expected \"" + expected + "\"");
        }
        expectTransfers(row, call, {});
    }

    // Runs check on every accessor of the form that the tables ask for, with
    // the generated call of that name.
    template <typename Check>
    void sweep(AccessorForm form, Check check)
    {
        // Only rows of the given form are visited; a row with no generated call, or with one
        // generated in another form, is a mismatch. visited must be non-zero, so a form the tables
        // never use fails rather than passing empty.
        std::size_t visited = 0;
        for (const TableAccessor &row : tableAccessors()) {
            if (row.form != form)
                continue;
            ++visited;
            const AccessorEntry *call = calls_.find(row);
            if (call == nullptr)
                mismatches_.add(row, "has no generated accessor");
            else if (call->form != form)
                mismatches_.add(row, "is generated in another form");
            else
                checkCatching(row, [&] { check(row, *call); });
        }
        EXPECT_GT(visited, 0u);
        mismatches_.report();
    }

    // An accessor that throws where the model expects none is a mismatch of
    // its own; the sweep goes on with the next one.
    template <typename Check>
    void checkCatching(const TableAccessor &row, Check check)
    {
        // Only std::exception and the types derived from it are caught.
        try {
            check();
        } catch (const std::exception &error) {
            mismatches_.add(row, std::string("threw \"") + error.what() + "\"");
        }
    }

    FakeIspBus *bus_;
    IspSensor sensor_;
    GeneratedCalls calls_;
    Mismatches mismatches_;
};

TEST_F(AccessorSweep, RawGettersReturnTheUnsignedFieldOfOneReadAsWideAsTheRegister)
{
    // For each pattern, the result must be the model's field of the stored value, from one read,
    // in an unsigned integer of the register's width.
    sweep(AccessorForm::RawGetter, [&](const TableAccessor &row, const AccessorEntry &call) {
        const TableField &f = row.field;
        for (std::uint32_t pattern : kPatterns) {
            preset(f, pattern);
            const RawResult result = call.rawGetter(sensor_);
            const std::uint32_t stored = pattern & f.registerMask();
            if (result.bits != f.registerWidth || !result.isUnsigned)
                mismatches_.add(row, "returns a " + std::to_string(result.bits) + "-bit " +
                                         (result.isUnsigned ? "unsigned" : "signed") + " integer");
            if (result.value != f.fieldOf(stored))
                mismatches_.add(row, "returned " + std::to_string(result.value) + " for register value " +
                                         std::to_string(stored));
            expectTransfers(row, "get", {read(f.address, f.registerWidth, stored)});
        }
    });
}

TEST_F(AccessorSweep, ScaledGettersSignExtendAndScaleTheFieldOfOneRead)
{
    // The double must equal the model's scaled value exactly, with no tolerance.
    sweep(AccessorForm::ScaledGetter, [&](const TableAccessor &row, const AccessorEntry &call) {
        const TableField &f = row.field;
        for (std::uint32_t pattern : kPatterns) {
            preset(f, pattern);
            const std::uint32_t stored = pattern & f.registerMask();
            const double result = call.scaledGetter(sensor_);
            if (result != f.scaledOf(stored))
                mismatches_.add(row,
                                "returned " + std::to_string(result) + " for register value " + std::to_string(stored));
            expectTransfers(row, "get", {read(f.address, f.registerWidth, stored)});
        }
    });
}

TEST_F(AccessorSweep, FlagSettersChangeOnlyTheirBit)
{
    // Each pattern is tried with true and false, so the bit is set and cleared among set, cleared
    // and mixed neighbours.
    sweep(AccessorForm::FlagSetter, [&](const TableAccessor &row, const AccessorEntry &call) {
        const TableField &f = row.field;
        for (std::uint32_t pattern : kPatterns) {
            for (bool value : {true, false}) {
                preset(f, pattern);
                call.flagSetter(sensor_, value);
                expectTransfers(row, value ? "set(true)" : "set(false)", fieldWrite(f, pattern, value ? 1 : 0));
            }
        }
    });
}

TEST_F(AccessorSweep, WordSettersWriteTheWholeRegisterUnchanged)
{
    // The register is preset to the complement of the value, so a setter that kept any old bit
    // would write something else. Exactly one 32-bit write is expected, with no read.
    sweep(AccessorForm::WordSetter, [&](const TableAccessor &row, const AccessorEntry &call) {
        const TableField &f = row.field;
        for (std::uint32_t value : {0x00000000u, 0xFFFFFFFFu, 0x12345678u, 0x80000001u}) {
            preset(f, ~value);
            call.wordSetter(sensor_, value);
            expectTransfers(row, "set(" + std::to_string(value) + ")", {write(f.address, 32, value)});
        }
    });
}

TEST_F(AccessorSweep, FixedPointWordSettersRoundAndSaturateWithoutRefusing)
{
    // The cases walk the rounding and saturation of a signed 32-bit raw value in units of 2^k: 0.5
    // units round to 1 and −0.5 to −1 (0xFFFFFFFF), and 0.49 either way to 0. 2^31 units saturate
    // to 0x7FFFFFFF and −2^31 − 1 units to 0x80000000. Infinities saturate and NaN writes 0. These
    // setters never refuse; a throw is caught by checkCatching as a mismatch.
    sweep(AccessorForm::FixedPointWordSetter, [&](const TableAccessor &row, const AccessorEntry &call) {
        const TableField &f = row.field;
        const int k = f.scaleExponent;
        const std::pair<double, std::uint32_t> cases[] = {
            {0.0, 0u},
            {std::ldexp(1.0, k), 1u},
            {std::ldexp(-1.0, k), 0xFFFFFFFFu},
            {std::ldexp(0.5, k), 1u},
            {std::ldexp(0.49, k), 0u},
            {std::ldexp(-0.49, k), 0u},
            {std::ldexp(-0.5, k), 0xFFFFFFFFu},
            {std::ldexp(2147483647.0, k), 0x7FFFFFFFu},
            {std::ldexp(-2147483648.0, k), 0x80000000u},
            {std::ldexp(2147483648.0, k), 0x7FFFFFFFu},
            {std::ldexp(-2147483649.0, k), 0x80000000u},
            {1e300, 0x7FFFFFFFu},
            {-1e300, 0x80000000u},
            {std::numeric_limits<double>::infinity(), 0x7FFFFFFFu},
            {-std::numeric_limits<double>::infinity(), 0x80000000u},
            {std::numeric_limits<double>::quiet_NaN(), 0u},
            {-std::numeric_limits<double>::quiet_NaN(), 0u},
        };
        for (const auto &[value, written] : cases) {
            preset(f, 0xA5A5A5A5u);
            call.doubleSetter(sensor_, value);
            expectTransfers(row, "set(" + std::to_string(value) + ")", {write(f.address, 32, written)});
        }
    });
}

TEST_F(AccessorSweep, CheckedIntegerSettersAcceptTheFieldRangeAndRefuseTheRest)
{
    // Each accepted value is written over every pattern. For a 6-bit field with max 63, the
    // refused values are −1, −2147483648, 64 and 2147483647. max + 1 and the int32 maximum are
    // added only when max is below the int32 maximum, since otherwise max + 1 would not fit the
    // setter's std::int32_t argument.
    sweep(AccessorForm::CheckedIntegerSetter, [&](const TableAccessor &row, const AccessorEntry &call) {
        const TableField &f = row.field;
        const std::int64_t max = f.rawMax();
        if (f.isSigned || f.scaleExponent != 0)
            mismatches_.add(row, "a checked integer setter of a signed or scaled field");
        for (std::int64_t value : {std::int64_t{0}, max, max / 3, std::int64_t{1}}) {
            for (std::uint32_t pattern : kPatterns) {
                preset(f, pattern);
                call.integerSetter(sensor_, static_cast<std::int32_t>(value));
                expectTransfers(row, "set(" + std::to_string(value) + ")", fieldWrite(f, pattern, value));
            }
        }
        std::vector<std::int64_t> refused = {-1, std::numeric_limits<std::int32_t>::min()};
        if (max < std::numeric_limits<std::int32_t>::max()) {
            refused.push_back(max + 1);
            refused.push_back(std::numeric_limits<std::int32_t>::max());
        }
        for (std::int64_t value : refused) {
            expectRefusal(row, "set(" + std::to_string(value) + ")", std::to_string(value),
                          [&] { call.integerSetter(sensor_, static_cast<std::int32_t>(value)); });
        }
    });
}

TEST_F(AccessorSweep, CheckedScaledSettersRoundIntoTheRawRangeAndRefuseTheRest)
{
    // Accepted are the edges of the raw range, values up to 0.49 units beyond them that round back
    // in, both zeros, and NaN; each writes its rounded raw value. Signed fields also accept −0.5
    // units, which round to −1; on an unsigned field, that same value is min − 0.5 and is refused.
    sweep(AccessorForm::CheckedScaledSetter, [&](const TableAccessor &row, const AccessorEntry &call) {
        const TableField &f = row.field;
        const int k = f.scaleExponent;
        const double min = static_cast<double>(f.rawMin());
        const double max = static_cast<double>(f.rawMax());
        // Values and the raw value each rounds to (half away from zero).
        std::vector<std::pair<double, std::int64_t>> accepted = {
            {std::ldexp(min, k), f.rawMin()},
            {std::ldexp(max, k), f.rawMax()},
            {std::ldexp(max + 0.49, k), f.rawMax()},
            {std::ldexp(min - 0.49, k), f.rawMin()},
            {0.0, 0},
            {-0.0, 0},
            {std::ldexp(0.5, k), 1},
            {std::ldexp(0.49, k), 0},
            {std::ldexp(-0.49, k), 0},
            {std::numeric_limits<double>::quiet_NaN(), 0},
            {-std::numeric_limits<double>::quiet_NaN(), 0},
        };
        if (f.isSigned)
            accepted.push_back({std::ldexp(-0.5, k), -1});
        for (const auto &[value, raw] : accepted) {
            for (std::uint32_t pattern : kPatterns) {
                preset(f, pattern);
                call.doubleSetter(sensor_, value);
                expectTransfers(row, "set(" + std::to_string(value) + ")", fieldWrite(f, pattern, raw));
            }
        }
        // Far beyond the range the raw value saturates before the check: to
        // the signed 64-bit range for a whole 32-bit register, else to the
        // signed 32-bit range.
        const bool wide = f.coversRegister() && f.registerWidth == 32;
        // PWM_PERIOD, for example, is a whole 32-bit register in units of 2^-8, so it refuses 1e30
        // showing (2^63 − 1) · 2^-8 ≈ 3.60288e+16.
        const std::int64_t saturatedHigh =
            wide ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int32_t>::max();
        const std::int64_t saturatedLow =
            wide ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int32_t>::min();
        std::vector<std::pair<double, std::int64_t>> refused = {
            {std::ldexp(max + 1.0, k), f.rawMax() + 1},
            {std::ldexp(max + 0.5, k), f.rawMax() + 1},
            {std::ldexp(min - 1.0, k), f.rawMin() - 1},
            {std::ldexp(min - 0.5, k), f.rawMin() - 1}, // -0.5 times 2^k on an unsigned field
            {1e300, saturatedHigh},
            {-1e300, saturatedLow},
            {std::numeric_limits<double>::infinity(), saturatedHigh},
        };
        for (const auto &[value, raw] : refused) {
            expectRefusal(row, "set(" + std::to_string(value) + ")", shownValue(f, raw),
                          [&] { call.doubleSetter(sensor_, value); });
        }
    });
}

// The sweep finds every accessor the tables ask for; this finds the ones they
// do not, and names given twice.
TEST(AccessorCatalog, TheGeneratedAccessorsAreExactlyThoseOfTheTables)
{
    // The final count check adds that there are as many generated accessors as table rows.
    const TableIndex tables(tableAccessors());
    std::set<std::string> getters;
    std::set<std::string> setters;
    std::size_t generated = 0;
    for (const AccessorEntry &entry : allAccessors()) {
        ++generated;
        const bool getter = isGetter(entry.form);
        EXPECT_TRUE((getter ? getters : setters).insert(entry.name).second) << entry.name << " is generated twice";
        EXPECT_NE(tables.find(entry.name, getter), nullptr) << entry.name << " is in no table";
    }
    EXPECT_EQ(generated, tableAccessors().size());
}

} // namespace
} // namespace isp_test
