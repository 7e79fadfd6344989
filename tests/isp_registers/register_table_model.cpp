/*
 * Reads every .tsv register table in a directory into one flat list of TableAccessor records, and
 * supplies the bit arithmetic the tests apply to each field. readRegisterTables sorts the table
 * paths and calls readTable for each one. readTable checks the fixed header, then passes each
 * later row, split on tabs, to readRow, which validates the ten columns into a TableField and
 * appends a getter accessor, plus a setter accessor unless the setter column is '-'. Parse
 * failures are RowError, which readTable rethrows as std::runtime_error prefixed with the file and
 * line. TableIndex keeps pointers into the accessor vector, so that vector must outlive the index
 * and must not grow or move.
 */
#include "tests/isp_registers/register_table_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace isp_test {

bool isGetter(AccessorForm form)
{
    return form == AccessorForm::RawGetter || form == AccessorForm::ScaledGetter;
}

std::uint32_t TableField::mask() const
{
    // The one is 64-bit so a full 32-bit field stays defined: bits 31..0 give width 32 and
    // (2^32-1)<<0 = 0xFFFFFFFF, a shift a 32-bit value could not do; bits 7..4 give 0xF<<4 = 0xF0.
    return static_cast<std::uint32_t>(((std::uint64_t{1} << width()) - 1u) << lo);
}

// Two's-complement bounds of a field of width() bits: width 4 signed gives -8..7, unsigned 0..15.
std::int64_t TableField::rawMin() const
{
    return isSigned ? -(std::int64_t{1} << (width() - 1)) : 0;
}

std::int64_t TableField::rawMax() const
{
    return isSigned ? (std::int64_t{1} << (width() - 1)) - 1 : (std::int64_t{1} << width()) - 1;
}

std::uint32_t TableField::fieldOf(std::uint32_t registerValue) const
{
    return (registerValue & mask()) >> lo;
}

double TableField::scaledOf(std::uint32_t registerValue) const
{
    std::int64_t raw = fieldOf(registerValue);
    // Sign extension by hand: a signed 4-bit field holding 0xC reads 12, which is above rawMax 7,
    // so 16 is subtracted to give -4; ldexp then multiplies by 2^scaleExponent, so exponent -2
    // turns -4 into -1.0.
    if (isSigned && raw > rawMax())
        raw -= std::int64_t{1} << width();
    return std::ldexp(static_cast<double>(raw), scaleExponent);
}

std::uint32_t TableField::withField(std::uint32_t registerValue, std::int64_t raw) const
{
    // Widening to 64 bits before the shift keeps a negative raw in two's complement, and the field
    // mask drops everything outside the field: raw -1 into bits 7..4 writes 0xF0. registerMask
    // then clears bits above 15 in a 16-bit register.
    const auto shifted = static_cast<std::uint32_t>(static_cast<std::uint64_t>(raw) << lo);
    return ((registerValue & ~mask()) | (shifted & mask())) & registerMask();
}

namespace {

// The only header readTable accepts; it must match exactly, tabs included, and it fixes the column
// positions that readRow indexes.
const char *const kHeader = "address\twidth\tregister\tfield\tbits\tkind\tscale\tgetter\tsetter\trange";

class RowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// getline keeps empty cells between two tabs but yields nothing after a final tab, so a row ending
// in a tab has one cell fewer than its tabs suggest.
std::vector<std::string> cellsOf(const std::string &text)
{
    std::vector<std::string> cells;
    std::istringstream row(text);
    for (std::string cell; std::getline(row, cell, '\t');)
        cells.push_back(cell);
    return cells;
}

// strtoul must consume the whole text: an empty string and trailing characters, as in "12x", both
// throw RowError.
unsigned number(const std::string &text, int base)
{
    char *end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, base);
    if (text.empty() || *end != '\0')
        throw RowError("not a number: '" + text + "'");
    return static_cast<unsigned>(value);
}

// Accepts a single bit such as "5" (hi = lo = 5) or "hi..lo" such as "15..8". lo must not exceed
// hi and hi must lie below registerWidth, so registerWidth has to be set before this runs.
void parseBits(const std::string &text, TableField &field)
{
    const auto dots = text.find("..");
    if (dots == std::string::npos) {
        field.hi = field.lo = number(text, 10);
    } else {
        field.hi = number(text.substr(0, dots), 10);
        field.lo = number(text.substr(dots + 2), 10);
    }
    if (field.lo > field.hi || field.hi >= field.registerWidth)
        throw RowError("bits outside the register: '" + text + "'");
}

// Only "1" (exponent 0) and "2^-n" are accepted, so scaleExponent is never positive: "2^-8" yields
// -8.
int parseScale(const std::string &text)
{
    if (text == "1")
        return 0;
    if (text.rfind("2^-", 0) != 0)
        throw RowError("unknown scale '" + text + "'");
    return -static_cast<int>(number(text.substr(3), 10));
}

AccessorForm getterForm(const std::string &text)
{
    if (text == "raw")
        return AccessorForm::RawGetter;
    if (text == "scaled")
        return AccessorForm::ScaledGetter;
    throw RowError("unknown getter '" + text + "'");
}

// False for '-', the row's setter form otherwise.
bool setterForm(const std::string &text, AccessorForm &form)
{
    static const std::map<std::string, AccessorForm> forms = {
        {"flag", AccessorForm::FlagSetter},
        {"word", AccessorForm::WordSetter},
        {"fixword", AccessorForm::FixedPointWordSetter},
        {"checked_int", AccessorForm::CheckedIntegerSetter},
        {"checked_scaled", AccessorForm::CheckedScaledSetter},
    };
    if (text == "-")
        return false;
    const auto found = forms.find(text);
    if (found == forms.end())
        throw RowError("unknown setter '" + text + "'");
    form = found->second;
    return true;
}

// Columns by position as in kHeader: address, width, register, field, bits, kind, scale, getter,
// setter, range.
void readRow(const std::string &block, int line, const std::vector<std::string> &cells,
             std::vector<TableAccessor> &accessors)
{
    if (cells.size() != 10)
        throw RowError("expected 10 columns, found " + std::to_string(cells.size()));
    TableField field;
    // The address must be "0x" followed by exactly four hex digits, such as "0x01A4", so it fits
    // the uint16_t it is stored in.
    if (cells[0].size() != 6 || cells[0].rfind("0x", 0) != 0)
        throw RowError("bad address '" + cells[0] + "'");
    field.address = static_cast<std::uint16_t>(number(cells[0].substr(2), 16));
    field.registerWidth = number(cells[1], 10);
    if (field.registerWidth != 16 && field.registerWidth != 32)
        throw RowError("bad width '" + cells[1] + "'");
    // The width is parsed before this call because parseBits checks the bit range against it.
    parseBits(cells[4], field);
    if (cells[5] != "signed" && cells[5] != "unsigned")
        throw RowError("unknown kind '" + cells[5] + "'");
    field.isSigned = cells[5] == "signed";
    field.scaleExponent = parseScale(cells[6]);
    field.printedRange = cells[9];

    // A field named "whole" takes the register's name, so a full-register row yields accessors
    // named after the register.
    const std::string name = cells[3] == "whole" ? cells[2] : cells[3];
    // Getter and setter share the row's field and line number; the getter is pushed first.
    accessors.push_back({block, name, getterForm(cells[7]), field, line});
    AccessorForm setter;
    if (setterForm(cells[8], setter))
        accessors.push_back({block, name, setter, field, line});
}

void readTable(const std::filesystem::path &path, std::vector<TableAccessor> &accessors)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot open " + path.string());
    // The block is the file name without its extension.
    const std::string block = path.stem().string();
    bool headerSeen = false;
    std::string text;
    for (int line = 1; std::getline(file, text); ++line) {
        // Blank lines and '#' lines are skipped both before and after the header, and they still
        // advance the line count used in error messages.
        if (text.empty() || text[0] == '#')
            continue;
        try {
            // The first line that is not skipped must be the header; a data row in its place is
            // reported as an unexpected header.
            if (!headerSeen) {
                if (text != kHeader)
                    throw RowError("unexpected header");
                headerSeen = true;
                continue;
            }
            readRow(block, line, cellsOf(text), accessors);
        } catch (const RowError &error) {
            // Row errors gain a "path:line: " prefix; a failure to open the file is thrown above
            // without one.
            throw std::runtime_error(path.string() + ":" + std::to_string(line) + ": " + error.what());
        }
    }
}

} // namespace

std::vector<TableAccessor> readRegisterTables(const std::string &directory)
{
    std::vector<std::filesystem::path> tables;
    for (const auto &entry : std::filesystem::directory_iterator(directory))
        if (entry.path().extension() == ".tsv")
            tables.push_back(entry.path());
    // directory_iterator order is unspecified. Sorting fixes the accessor order, and with it which
    // of two rows with the same name TableIndex keeps.
    std::sort(tables.begin(), tables.end());
    std::vector<TableAccessor> accessors;
    for (const auto &path : tables)
        readTable(path, accessors);
    return accessors;
}

TableIndex::TableIndex(const std::vector<TableAccessor> &accessors)
{
    for (const TableAccessor &accessor : accessors)
        (isGetter(accessor.form) ? getters_ : setters_).emplace(accessor.name, &accessor);
}

const TableAccessor *TableIndex::find(const std::string &name, bool getter) const
{
    const auto &index = getter ? getters_ : setters_;
    const auto found = index.find(name);
    return found == index.end() ? nullptr : found->second;
}

std::string registerTableDirectory()
{
    return ISP_REGISTER_TABLE_DIR;
}

} // namespace isp_test
