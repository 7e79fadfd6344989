// Replays the worked examples of tests/isp_registers/block_examples.tsv (one
// accessor call per line: argument, the register value the bus returns, the
// value written and the result or refusal text) against the generated
// IspSensor over a fake bus. Each accessor's register comes from the test's
// own reading of the register tables; the generated catalog only gives the
// call of each accessor by its name.

#include "isp_registers/isp_sensor.h"
#include "tests/isp_registers/accessor_catalog.h"
#include "tests/isp_registers/fake_isp_bus.h"
#include "tests/isp_registers/register_table_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef ISP_BLOCK_EXAMPLES_FILE
// The data file lies one directory above this source.
#define ISP_BLOCK_EXAMPLES_FILE                                                                                        \
    (std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) + "/../block_examples.tsv")
#endif

namespace isp_test {
namespace {

// One data row of the examples file. line is the row's line number in the file, kept for failure
// messages, and reads and writes hold hex text or "-" when no such transfer is expected.
struct Example {
    int line;
    std::string accessor; // get_<NAME> or set_<NAME>
    std::string argument;
    std::string reads;
    std::string writes;
    std::string result;
};

// Skips empty lines and lines starting with '#', and treats the first remaining line as the column
// header. Each later line is split on tabs. A row without exactly five cells is reported as a
// non-fatal failure and dropped, so the other rows still run. A file that cannot be opened yields
// an empty vector, which the test refuses.
std::vector<Example> loadExamples(const std::string &path)
{
    std::ifstream file(path);
    std::vector<Example> examples;
    std::string text;
    bool headerSeen = false;
    // line counts every line of the file, skipped ones included, so reported numbers point at the
    // right row.
    for (int line = 1; std::getline(file, text); ++line) {
        if (text.empty() || text[0] == '#')
            continue;
        if (!headerSeen) {
            headerSeen = true;
            continue;
        }
        std::vector<std::string> cells;
        std::istringstream row(text);
        for (std::string cell; std::getline(row, cell, '\t');)
            cells.push_back(cell);
        if (cells.size() != 5)
            ADD_FAILURE() << path << ":" << line << ": expected 5 columns";
        else
            examples.push_back({line, cells[0], cells[1], cells[2], cells[3], cells[4]});
    }
    return examples;
}

// strtoul with base 16 accepts text with or without a 0x prefix, so "0x0104" and "104" both give
// 260; text that does not parse gives 0.
std::uint32_t hexValue(const std::string &text)
{
    return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// Renders each transfer as, for example, " read16(0x6000, 0x12)". An empty list gives " nothing",
// so a message reads "made nothing".
std::string describe(const std::vector<Transfer> &transfers)
{
    std::ostringstream text;
    for (const Transfer &t : transfers)
        text << (t.kind == Transfer::Kind::Read ? " read" : " write") << t.width << "(0x" << std::hex << t.address
             << ", 0x" << t.value << std::dec << ")";
    return transfers.empty() ? " nothing" : text.str();
}

class BlockExamples : public ::testing::Test {
protected:
    // The sensor takes ownership of the fake bus through the unique_ptr, while bus_ keeps a raw
    // pointer for presetting registers and inspecting transfers. The catalog is split into
    // separate getter and setter maps, so get_X and set_X with the same name do not collide. For a
    // repeated name, emplace keeps the first entry.
    BlockExamples()
        : bus_(new FakeIspBus), sensor_(std::unique_ptr<mcm::BusDevice>(bus_)),
          tableAccessors_(readRegisterTables(registerTableDirectory())), tables_(tableAccessors_)
    {
        for (const AccessorEntry &entry : allAccessors())
            (isGetter(entry.form) ? getters_ : setters_).emplace(entry.name, entry);
    }

    // Runs one example; returns what differs from it, empty when nothing.
    std::string run(const Example &example)
    {
        // rfind(..., 0) == 0 is a prefix test. Anything not starting with "get_" is looked up as a
        // setter, and both kinds drop their first four characters to get the name.
        const bool getter = example.accessor.rfind("get_", 0) == 0;
        const auto &index = getter ? getters_ : setters_;
        const auto found = index.find(example.accessor.substr(4));
        if (found == index.end())
            return "no such accessor";
        const AccessorEntry &entry = found->second;
        // The address and width come from the test's own table reading, not from the generated
        // code, so a wrong register in the generated accessor shows up as a transfer mismatch.
        const TableAccessor *row = tables_.find(example.accessor.substr(4), getter);
        if (row == nullptr)
            return "not in the register tables";
        const TableField &f = row->field;

        // A register value that no example expects, so that an unexpected read shows.
        bus_->setRegister(f.address, f.registerWidth, example.reads == "-" ? 0xA5A5A5A5u : hexValue(example.reads));
        // setRegister records nothing, but transfers still hold those of the previous example;
        // clearing here leaves only this call's transfers to compare.
        bus_->transfers.clear();
        // The expected sequence is a read of the preset value followed by a write, in that order.
        // For example, reads 0x0004 and writes 0x0104 on a 16-bit register expect read16 of 0x4,
        // then write16 of 0x104, both at f.address.
        std::vector<Transfer> expected;
        if (example.reads != "-")
            expected.push_back(read(f.address, f.registerWidth, hexValue(example.reads)));
        if (example.writes != "-")
            expected.push_back(write(f.address, f.registerWidth, hexValue(example.writes)));

        std::string outcome = "-";
        // Only std::range_error is caught. Its text becomes the result, so refusal examples
        // compare as text. Other exceptions, such as the fake bus's logic_error for an operation
        // no accessor uses, escape and fail the test.
        try {
            outcome = call(entry, example.argument);
        } catch (const std::range_error &error) {
            outcome = error.what();
        }
        std::string differences;
        if (!sameResult(entry, outcome, example.result))
            differences += " result \"" + outcome + "\", expected \"" + example.result + "\";";
        if (bus_->transfers != expected)
            differences += " made" + describe(bus_->transfers) + ", expected" + describe(expected) + ";";
        return differences;
    }

    // Calls the accessor in the form the catalog gives it. Setters return "-", which matches the
    // result column of rows that expect no result. A raw getter is printed in decimal, and a
    // scaled getter with 17 significant digits so the double survives the round trip through text.
    std::string call(const AccessorEntry &entry, const std::string &argument)
    {
        const char *text = argument.c_str();
        switch (entry.form) {
        case AccessorForm::RawGetter:
            return std::to_string(entry.rawGetter(sensor_).value);
        case AccessorForm::ScaledGetter: {
            std::ostringstream value;
            value.precision(17);
            value << entry.scaledGetter(sensor_);
            return value.str();
        }
        case AccessorForm::FlagSetter:
            entry.flagSetter(sensor_, argument == "true");
            return "-";
        case AccessorForm::WordSetter:
            // Base 0 accepts decimal, 0x-prefixed hex and leading-0 octal, so "0x10", "16" and
            // "020" all give 16.
            entry.wordSetter(sensor_, static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)));
            return "-";
        case AccessorForm::CheckedIntegerSetter:
            entry.integerSetter(sensor_, static_cast<std::int32_t>(std::strtol(text, nullptr, 0)));
            return "-";
        // Both of these forms take a double argument.
        case AccessorForm::FixedPointWordSetter:
        case AccessorForm::CheckedScaledSetter:
            entry.doubleSetter(sensor_, std::strtod(text, nullptr));
            return "-";
        }
        return "-";
    }

    // Getter results compare as numbers, everything else as text.
    static bool sameResult(const AccessorEntry &entry, const std::string &outcome, const std::string &expected)
    {
        // The expected text is parsed with base 0, so the file may give it in hex while the
        // outcome is decimal; "255" matches "0xFF".
        if (entry.form == AccessorForm::RawGetter)
            return std::strtoull(outcome.c_str(), nullptr, 10) == std::strtoull(expected.c_str(), nullptr, 0);
        // Scaled results compare as exact doubles after both texts are parsed, so "0.5" matches
        // "5e-1".
        if (entry.form == AccessorForm::ScaledGetter)
            return std::strtod(outcome.c_str(), nullptr) == std::strtod(expected.c_str(), nullptr);
        return outcome == expected;
    }

    // Non-owning; it points at the bus that sensor_ owns, and stays valid as long as sensor_
    // lives.
    FakeIspBus *bus_;
    IspSensor sensor_;
    std::map<std::string, AccessorEntry> getters_;
    std::map<std::string, AccessorEntry> setters_;
    // Declared before tables_, so it is already filled when tables_ is constructed from it.
    std::vector<TableAccessor> tableAccessors_;
    TableIndex tables_;
};

// Runs every row even after failures. All failures are counted, but only the first 25 are listed
// in the message.
TEST_F(BlockExamples, EveryExampleWritesReadsAndRefusesAsGiven)
{
    const std::string path = ISP_BLOCK_EXAMPLES_FILE;
    const std::vector<Example> examples = loadExamples(path);
    ASSERT_FALSE(examples.empty()) << "no examples read from " << path;
    std::string failures;
    int failed = 0;
    for (const Example &example : examples) {
        const std::string differences = run(example);
        if (differences.empty())
            continue;
        if (++failed <= 25)
            failures += "\n  line " + std::to_string(example.line) + " " + example.accessor + "(" + example.argument +
                        "):" + differences;
    }
    EXPECT_EQ(failed, 0) << failures;
}

} // namespace
} // namespace isp_test
