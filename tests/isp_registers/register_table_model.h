#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The tests' own reading of the ISP register tables (isp_registers/tables/*.tsv)
// and their own model of the seven accessor forms. It shares no code and no
// generated data with the generator, so that the sweep over the generated
// accessors checks them against the tables and not against themselves.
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

bool isGetter(AccessorForm form);

// One register field as a table row describes it.
struct TableField {
    std::uint16_t address = 0;
    unsigned registerWidth = 0; // 16 or 32
    unsigned hi = 0;
    unsigned lo = 0;
    bool isSigned = false;
    int scaleExponent = 0;    // scale 2^k
    std::string printedRange; // checked setters: the range column

    unsigned width() const { return hi - lo + 1u; }
    bool coversRegister() const { return width() == registerWidth; }
    std::uint32_t registerMask() const { return registerWidth == 16 ? 0xFFFFu : 0xFFFFFFFFu; }
    std::uint32_t mask() const;
    std::int64_t rawMin() const;
    std::int64_t rawMax() const;

    // (value AND mask) >> lo.
    std::uint32_t fieldOf(std::uint32_t registerValue) const;
    // The field read as the API exchanges it: sign-extended when signed, times 2^k.
    double scaledOf(std::uint32_t registerValue) const;
    // The register value after writing raw into the field over registerValue.
    std::uint32_t withField(std::uint32_t registerValue, std::int64_t raw) const;
};

// One accessor a table row asks for.
struct TableAccessor {
    std::string block;
    std::string name; // <NAME> of get_<NAME> / set_<NAME>
    AccessorForm form;
    TableField field;
    int line; // in the block's table
};

// Every accessor of every table in the directory, in table order. Throws
// std::runtime_error naming the file and line on a row it cannot read.
std::vector<TableAccessor> readRegisterTables(const std::string &directory);

// Looks accessors up by name, getters and setters apart.
class TableIndex {
public:
    explicit TableIndex(const std::vector<TableAccessor> &accessors);
    // nullptr when the tables have no such accessor.
    const TableAccessor *find(const std::string &name, bool getter) const;

private:
    std::map<std::string, const TableAccessor *> getters_;
    std::map<std::string, const TableAccessor *> setters_;
};

// The directory of the register tables, as the build passes it.
std::string registerTableDirectory();

} // namespace isp_test
