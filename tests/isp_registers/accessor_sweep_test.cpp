// Calls every generated IspSensor accessor, as listed by the catalog that is
// generated from the register tables, and checks it against its table row:
// address, transfer width, field mask and shift, sign and scale, rounding and
// saturation, range refusals with their exact text, and no transfer beyond
// the accessor's own.

#include "isp_registers/isp_sensor.h"
#include "tests/isp_registers/accessor_catalog.h"
#include "tests/isp_registers/fake_isp_bus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

namespace isp_test {
namespace {

const std::uint32_t kPatterns[] = {0x00000000u, 0xFFFFFFFFu, 0xA5A5A5A5u, 0x5A5A5A5Au, 0x12345678u};

unsigned fieldWidth(const isp::FieldLayout &f)
{
    return f.hi - f.lo + 1u;
}

std::uint32_t registerMask(const isp::FieldLayout &f)
{
    return f.registerWidth == 16 ? 0xFFFFu : 0xFFFFFFFFu;
}

std::uint32_t fieldMask(const isp::FieldLayout &f)
{
    return static_cast<std::uint32_t>(((std::uint64_t{1} << fieldWidth(f)) - 1u) << f.lo);
}

std::uint32_t fieldOf(std::uint32_t registerValue, const isp::FieldLayout &f)
{
    return (registerValue & fieldMask(f)) >> f.lo;
}

std::uint32_t withField(std::uint32_t registerValue, const isp::FieldLayout &f, std::int64_t raw)
{
    const std::uint32_t shifted = static_cast<std::uint32_t>(static_cast<std::uint64_t>(raw) << f.lo);
    return ((registerValue & ~fieldMask(f)) | (shifted & fieldMask(f))) & registerMask(f);
}

std::int64_t rawMin(const isp::FieldLayout &f)
{
    return f.isSigned ? -(std::int64_t{1} << (fieldWidth(f) - 1)) : 0;
}

std::int64_t rawMax(const isp::FieldLayout &f)
{
    return f.isSigned ? (std::int64_t{1} << (fieldWidth(f) - 1)) - 1 : (std::int64_t{1} << fieldWidth(f)) - 1;
}

bool coversRegister(const isp::FieldLayout &f)
{
    return fieldWidth(f) == f.registerWidth;
}

std::string describe(const std::vector<Transfer> &transfers)
{
    std::ostringstream text;
    for (const Transfer &t : transfers)
        text << (t.kind == Transfer::Kind::Read ? " read" : " write") << t.width << "(0x" << std::hex << t.address
             << ", 0x" << t.value << std::dec << ")";
    return transfers.empty() ? " nothing" : text.str();
}

// Collects the mismatches of a sweep and reports the first few.
class Mismatches {
public:
    void add(const AccessorEntry &entry, const std::string &what)
    {
        if (list_.size() < 25)
            list_.push_back(std::string(entry.block) + "/" + entry.name + ": " + what);
        ++count_;
    }
    void report() const
    {
        std::string text;
        for (const auto &line : list_)
            text += "\n  " + line;
        EXPECT_EQ(count_, 0u) << text;
    }

private:
    std::vector<std::string> list_;
    std::size_t count_ = 0;
};

class AccessorSweep : public ::testing::Test {
protected:
    AccessorSweep() : bus_(new FakeIspBus), sensor_(std::unique_ptr<mcm::BusDevice>(bus_)) {}

    void preset(const isp::FieldLayout &f, std::uint32_t value)
    {
        bus_->setRegister(f.address, f.registerWidth, value & registerMask(f));
        bus_->transfers.clear();
    }

    void expectTransfers(const AccessorEntry &entry, const std::string &call, const std::vector<Transfer> &expected)
    {
        if (bus_->transfers != expected)
            mismatches_.add(entry, call + " made" + describe(bus_->transfers) + ", expected" + describe(expected));
    }

    // The transfers of writing raw into the field over a register holding old.
    std::vector<Transfer> fieldWrite(const isp::FieldLayout &f, std::uint32_t old, std::int64_t raw)
    {
        if (coversRegister(f))
            return {write(f.address, f.registerWidth, static_cast<std::uint32_t>(raw) & registerMask(f))};
        old &= registerMask(f);
        return {read(f.address, f.registerWidth, old), write(f.address, f.registerWidth, withField(old, f, raw))};
    }

    // Calls a checked setter that must refuse: the exact text, no transfer.
    void expectRefusal(const AccessorEntry &entry, const std::string &call, const std::string &shown,
                       const std::function<void()> &setter)
    {
        preset(entry.field, 0xA5A5A5A5u);
        const std::string expected =
            std::string(entry.name) + ": Value " + shown + " outside range " + entry.printedRange + ".";
        try {
            setter();
            mismatches_.add(entry, call + " was accepted");
        } catch (const std::range_error &error) {
            if (error.what() != expected)
                mismatches_.add(entry, call + " refused with \"" + error.what() + "\", expected \"" + expected + "\"");
        }
        expectTransfers(entry, call, {});
    }

    template <typename Check> void sweep(AccessorForm form, Check check)
    {
        std::size_t visited = 0;
        for (const AccessorEntry &entry : allAccessors()) {
            if (entry.form != form)
                continue;
            ++visited;
            check(entry);
        }
        EXPECT_GT(visited, 0u);
        mismatches_.report();
    }

    FakeIspBus *bus_;
    IspSensor sensor_;
    Mismatches mismatches_;
};

TEST_F(AccessorSweep, RawGettersReturnTheUnsignedFieldOfOneReadAsWideAsTheRegister)
{
    sweep(AccessorForm::RawGetter, [&](const AccessorEntry &entry) {
        const auto &f = entry.field;
        for (std::uint32_t pattern : kPatterns) {
            preset(f, pattern);
            const RawResult result = entry.rawGetter(sensor_);
            const std::uint32_t stored = pattern & registerMask(f);
            if (result.bits != f.registerWidth || !result.isUnsigned)
                mismatches_.add(entry, "returns a " + std::to_string(result.bits) + "-bit " +
                                           (result.isUnsigned ? "unsigned" : "signed") + " integer");
            if (result.value != fieldOf(stored, f))
                mismatches_.add(entry, "returned " + std::to_string(result.value) + " for register value " +
                                           std::to_string(stored));
            expectTransfers(entry, "get", {read(f.address, f.registerWidth, stored)});
        }
    });
}

TEST_F(AccessorSweep, ScaledGettersSignExtendAndScaleTheFieldOfOneRead)
{
    sweep(AccessorForm::ScaledGetter, [&](const AccessorEntry &entry) {
        const auto &f = entry.field;
        for (std::uint32_t pattern : kPatterns) {
            preset(f, pattern);
            const std::uint32_t stored = pattern & registerMask(f);
            std::int64_t raw = fieldOf(stored, f);
            if (f.isSigned && raw > rawMax(f))
                raw -= std::int64_t{1} << fieldWidth(f);
            const double expected = std::ldexp(static_cast<double>(raw), f.scaleExponent);
            const double result = entry.scaledGetter(sensor_);
            if (result != expected)
                mismatches_.add(entry, "returned " + std::to_string(result) + " for register value " +
                                           std::to_string(stored));
            expectTransfers(entry, "get", {read(f.address, f.registerWidth, stored)});
        }
    });
}

TEST_F(AccessorSweep, FlagSettersChangeOnlyTheirBit)
{
    sweep(AccessorForm::FlagSetter, [&](const AccessorEntry &entry) {
        const auto &f = entry.field;
        for (std::uint32_t pattern : kPatterns) {
            for (bool value : {true, false}) {
                preset(f, pattern);
                entry.flagSetter(sensor_, value);
                expectTransfers(entry, value ? "set(true)" : "set(false)", fieldWrite(f, pattern, value ? 1 : 0));
            }
        }
    });
}

TEST_F(AccessorSweep, WordSettersWriteTheWholeRegisterUnchanged)
{
    sweep(AccessorForm::WordSetter, [&](const AccessorEntry &entry) {
        const auto &f = entry.field;
        for (std::uint32_t value : {0x00000000u, 0xFFFFFFFFu, 0x12345678u, 0x80000001u}) {
            preset(f, ~value);
            entry.wordSetter(sensor_, value);
            expectTransfers(entry, "set(" + std::to_string(value) + ")", {write(f.address, 32, value)});
        }
    });
}

TEST_F(AccessorSweep, FixedPointWordSettersRoundAndSaturateWithoutRefusing)
{
    sweep(AccessorForm::FixedPointWordSetter, [&](const AccessorEntry &entry) {
        const auto &f = entry.field;
        const int k = f.scaleExponent;
        const std::pair<double, std::uint32_t> cases[] = {
            {0.0, 0u},
            {std::ldexp(1.0, k), 1u},
            {std::ldexp(-1.0, k), 0xFFFFFFFFu},
            {std::ldexp(0.5, k), 1u},
            {std::ldexp(0.49, k), 0u},
            {std::ldexp(-0.5, k), 0xFFFFFFFFu},
            {std::ldexp(2147483647.0, k), 0x7FFFFFFFu},
            {std::ldexp(-2147483648.0, k), 0x80000000u},
            {std::ldexp(2147483648.0, k), 0x7FFFFFFFu},
            {std::ldexp(-2147483649.0, k), 0x80000000u},
            {1e300, 0x7FFFFFFFu},
            {-1e300, 0x80000000u},
            {std::numeric_limits<double>::quiet_NaN(), 0u},
        };
        for (const auto &[value, written] : cases) {
            preset(f, 0xA5A5A5A5u);
            entry.doubleSetter(sensor_, value);
            expectTransfers(entry, "set(" + std::to_string(value) + ")", {write(f.address, 32, written)});
        }
    });
}

TEST_F(AccessorSweep, CheckedIntegerSettersAcceptTheFieldRangeAndRefuseTheRest)
{
    sweep(AccessorForm::CheckedIntegerSetter, [&](const AccessorEntry &entry) {
        const auto &f = entry.field;
        const std::int64_t max = rawMax(f);
        if (f.isSigned || f.scaleExponent != 0)
            mismatches_.add(entry, "a checked integer setter of a signed or scaled field");
        for (std::int64_t value : {std::int64_t{0}, max, max / 3, std::int64_t{1}}) {
            for (std::uint32_t pattern : kPatterns) {
                preset(f, pattern);
                entry.integerSetter(sensor_, static_cast<std::int32_t>(value));
                expectTransfers(entry, "set(" + std::to_string(value) + ")", fieldWrite(f, pattern, value));
            }
        }
        std::vector<std::int64_t> refused = {-1, std::numeric_limits<std::int32_t>::min()};
        if (max < std::numeric_limits<std::int32_t>::max())
            refused.push_back(max + 1);
        for (std::int64_t value : refused) {
            expectRefusal(entry, "set(" + std::to_string(value) + ")", std::to_string(value),
                          [&] { entry.integerSetter(sensor_, static_cast<std::int32_t>(value)); });
        }
    });
}

TEST_F(AccessorSweep, CheckedScaledSettersRoundIntoTheRawRangeAndRefuseTheRest)
{
    sweep(AccessorForm::CheckedScaledSetter, [&](const AccessorEntry &entry) {
        const auto &f = entry.field;
        const int k = f.scaleExponent;
        auto shown = [&](std::int64_t raw) {
            std::ostringstream text;
            if (k == 0)
                text << raw;
            else
                text << std::ldexp(static_cast<double>(raw), k);
            return text.str();
        };
        std::vector<std::pair<double, std::int64_t>> accepted = {
            {std::ldexp(static_cast<double>(rawMin(f)), k), rawMin(f)},
            {std::ldexp(static_cast<double>(rawMax(f)), k), rawMax(f)},
            {0.0, 0},
            {std::ldexp(0.5, k), 1},
            {std::ldexp(0.49, k), 0},
            {std::ldexp(-0.49, k), 0},
            {std::numeric_limits<double>::quiet_NaN(), 0},
        };
        if (f.isSigned)
            accepted.push_back({std::ldexp(-0.5, k), -1});
        for (const auto &[value, raw] : accepted) {
            for (std::uint32_t pattern : kPatterns) {
                preset(f, pattern);
                entry.doubleSetter(sensor_, value);
                expectTransfers(entry, "set(" + std::to_string(value) + ")", fieldWrite(f, pattern, raw));
            }
        }
        std::vector<std::pair<double, std::int64_t>> refused = {
            {std::ldexp(static_cast<double>(rawMax(f) + 1), k), rawMax(f) + 1},
            {std::ldexp(static_cast<double>(rawMin(f) - 1), k), rawMin(f) - 1},
        };
        // Far beyond the range the raw value saturates before the check.
        const bool wide = coversRegister(f) && f.registerWidth == 32;
        refused.push_back({1e300, wide ? std::numeric_limits<std::int64_t>::max()
                                       : std::int64_t{std::numeric_limits<std::int32_t>::max()}});
        for (const auto &[value, raw] : refused) {
            expectRefusal(entry, "set(" + std::to_string(value) + ")", shown(raw),
                          [&] { entry.doubleSetter(sensor_, value); });
        }
    });
}

TEST(AccessorCatalog, EveryAccessorNameIsUniqueAndEveryBlockIsPresent)
{
    std::set<std::string> getters;
    std::set<std::string> setters;
    std::set<std::string> blocks;
    for (const AccessorEntry &entry : allAccessors()) {
        const bool isGetter = entry.form == AccessorForm::RawGetter || entry.form == AccessorForm::ScaledGetter;
        EXPECT_TRUE((isGetter ? getters : setters).insert(entry.name).second) << entry.name;
        blocks.insert(entry.block);
    }
    for (const char *block : {"status", "system", "sips"})
        EXPECT_EQ(blocks.count(block), 1u) << block;
}

} // namespace
} // namespace isp_test
