#!/usr/bin/env python3
"""Generates the ISP register API class IspSensor from the register tables.

The tables (isp_registers/tables/<block>.tsv with <block>.counts beside them;
their format is described in isp_registers/tables/FORMAT.md) are checked
first: malformed rows, overlapping registers, forms that do not fit their
field, printed ranges that differ from the computed ones, and counts that
differ from the block's counts file all stop the build with a message.

Modes:
  --list-outputs {api,catalog}   print the files a run of that mode writes
  --api OUT_DIR                  write isp_sensor.h, the block headers and the
                                 accessor sources
  --catalog OUT_DIR              write the accessor catalog used by the tests
"""

import argparse
import glob
import os
import re
import sys

HEADER = ["address", "width", "register", "field", "bits", "kind", "scale", "getter", "setter", "range"]
GETTERS = ("raw", "scaled")
SETTERS = ("-", "flag", "word", "fixword", "checked_int", "checked_scaled")
COUNT_KEYS = ["registers", "registers16", "registers32", "fields", "accessors",
              "raw", "scaled", "flag", "word", "fixword", "checked_int", "checked_scaled"]
ROWS_PER_SOURCE = 300
IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


class TableError(Exception):
    pass


class Row:
    __slots__ = ("block", "where", "address", "width", "register", "name", "whole", "hi", "lo",
                 "signed", "exponent", "getter", "setter", "range")

    @property
    def field_width(self):
        return self.hi - self.lo + 1

    def raw_bounds(self):
        w = self.field_width
        if self.signed:
            return -(1 << (w - 1)), (1 << (w - 1)) - 1
        return 0, (1 << w) - 1


def block_files(tables_dir):
    tables = sorted(glob.glob(os.path.join(tables_dir, "*.tsv")))
    return [(os.path.splitext(os.path.basename(t))[0], t) for t in tables]


def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n").rstrip("\r")
            if not line.strip() or line.startswith("#"):
                continue
            yield number, line


def parse_bits(text, where):
    m = re.fullmatch(r"(\d+)\.\.(\d+)", text)
    if m:
        hi, lo = int(m.group(1)), int(m.group(2))
    elif re.fullmatch(r"\d+", text):
        hi = lo = int(text)
    else:
        raise TableError(f"{where}: bits '{text}' is neither 'hi..lo' nor a bit number")
    if hi < lo:
        raise TableError(f"{where}: bits '{text}' has its high bit below its low bit")
    return hi, lo


def parse_scale(text, where):
    if text == "1":
        return 0
    m = re.fullmatch(r"2\^(-\d+)", text)
    if not m:
        raise TableError(f"{where}: scale '{text}' is neither '1' nor '2^-N'")
    return int(m.group(1))


def format_double(value):
    # The way a default-formatted std::ostream prints a double.
    return "%g" % value


def printed_range(row):
    low, high = row.raw_bounds()
    if row.exponent == 0:
        return f"{low}...{high}"
    return f"{format_double(low * 2.0 ** row.exponent)}...{format_double(high * 2.0 ** row.exponent)}"


def parse_row(block, where, cells):
    if len(cells) != len(HEADER):
        raise TableError(f"{where}: {len(cells)} columns, expected {len(HEADER)}")
    address, width, register, field, bits, kind, scale, getter, setter, rng = cells
    row = Row()
    row.block, row.where = block, where
    if not re.fullmatch(r"0x[0-9A-F]{4}", address):
        raise TableError(f"{where}: address '{address}' is not 0xHHHH")
    row.address = int(address, 16)
    if width not in ("16", "32"):
        raise TableError(f"{where}: width '{width}' is not 16 or 32")
    row.width = int(width)
    if row.address % (row.width // 8):
        raise TableError(f"{where}: {row.width}-bit register at {address} is not aligned")
    if not IDENTIFIER.fullmatch(register):
        raise TableError(f"{where}: register name '{register}' is not an identifier")
    row.register = register
    row.hi, row.lo = parse_bits(bits, where)
    if row.hi >= row.width:
        raise TableError(f"{where}: bits {bits} lie outside the {row.width}-bit register")
    row.whole = field == "whole"
    if row.whole:
        row.name = register
        if (row.hi, row.lo) != (row.width - 1, 0):
            raise TableError(f"{where}: a whole-register row must have bits {row.width - 1}..0")
    else:
        if not IDENTIFIER.fullmatch(field):
            raise TableError(f"{where}: field name '{field}' is not an identifier")
        row.name = field
    if kind not in ("unsigned", "signed"):
        raise TableError(f"{where}: kind '{kind}' is not 'unsigned' or 'signed'")
    row.signed = kind == "signed"
    row.exponent = parse_scale(scale, where)
    if getter not in GETTERS:
        raise TableError(f"{where}: getter '{getter}' is not one of {', '.join(GETTERS)}")
    if setter not in SETTERS:
        raise TableError(f"{where}: setter '{setter}' is not one of {', '.join(SETTERS)}")
    row.getter, row.setter, row.range = getter, setter, rng
    check_forms(row)
    return row


def check_forms(row):
    where, g, s = row.where, row.getter, row.setter
    full = (row.hi, row.lo) == (row.width - 1, 0)
    if g == "raw" and (row.signed or row.exponent != 0):
        raise TableError(f"{where}: a raw getter needs an unsigned field with scale 1 ({row.name})")
    if s == "flag" and (g != "raw" or row.hi != row.lo):
        raise TableError(f"{where}: a flag setter needs a 1-bit field with a raw getter ({row.name})")
    if s == "word" and (g != "raw" or row.width != 32 or not full):
        raise TableError(f"{where}: a word setter needs a whole 32-bit register with a raw getter ({row.name})")
    if s == "fixword" and (g != "scaled" or row.width != 32 or not full):
        raise TableError(f"{where}: a fixed-point word setter needs a whole 32-bit register with a scaled getter "
                         f"({row.name})")
    if s == "checked_int" and g != "raw":
        raise TableError(f"{where}: a checked integer setter pairs with a raw getter ({row.name})")
    if s == "checked_scaled" and g != "scaled":
        raise TableError(f"{where}: a checked scaled setter pairs with a scaled getter ({row.name})")
    if s.startswith("checked"):
        expected = printed_range(row)
        if row.range != expected:
            raise TableError(f"{where}: range '{row.range}' of {row.name} differs from its field's range "
                             f"'{expected}'")
    elif row.range != "-":
        raise TableError(f"{where}: range '{row.range}' given for a setter that checks nothing ({row.name})")


def read_block(block, path):
    lines = list(data_lines(path))
    if not lines:
        raise TableError(f"{path}: empty table")
    number, header = lines[0]
    if header.split("\t") != HEADER:
        raise TableError(f"{path}:{number}: header must be: {' '.join(HEADER)}")
    return [parse_row(block, f"{path}:{n}", line.split("\t")) for n, line in lines[1:]]


def read_counts(path):
    counts = {}
    extra = {}
    for number, line in data_lines(path):
        parts = line.split()
        if len(parts) != 2:
            raise TableError(f"{path}:{number}: expected 'key value'")
        key, value = parts
        if key in COUNT_KEYS:
            if not value.isdigit():
                raise TableError(f"{path}:{number}: '{value}' is not a count")
            counts[key] = int(value)
        else:
            extra[key] = value
    missing = [k for k in COUNT_KEYS if k not in counts]
    if missing:
        raise TableError(f"{path}: missing counts: {', '.join(missing)}")
    return counts, extra


def count(rows):
    registers = {}
    fields = set()
    result = dict.fromkeys(COUNT_KEYS, 0)
    for row in rows:
        registers[row.address] = row.width
        fields.add((row.address, row.hi, row.lo))
        result[row.getter] += 1
        if row.setter != "-":
            result[row.setter] += 1
            result["accessors"] += 1
        result["accessors"] += 1
    result["registers"] = len(registers)
    result["registers16"] = sum(1 for w in registers.values() if w == 16)
    result["registers32"] = sum(1 for w in registers.values() if w == 32)
    result["fields"] = len(fields)
    return result


def compare_counts(label, expected_path, expected, counted, source="the table has"):
    problems = [f"  {key}: {expected_path} expects {expected[key]}, {source} {counted[key]}"
                for key in COUNT_KEYS if expected[key] != counted[key]]
    if problems:
        raise TableError(f"register counts of {label} do not match:\n" + "\n".join(problems))


def check_registers(rows):
    """One width and name per address, no overlap between registers, unique
    accessor names, and a repeated field only as a second getter."""
    registers = {}
    for row in rows:
        known = registers.get(row.address)
        if known is None:
            registers[row.address] = row
        elif (known.width, known.register) != (row.width, row.register):
            raise TableError(f"{row.where}: register 0x{row.address:04X} was {known.register} "
                             f"({known.width} bits) at {known.where}")
    previous = None
    for address in sorted(registers):
        row = registers[address]
        if previous is not None and previous.address + previous.width // 8 > address:
            raise TableError(f"{row.where}: register {row.register} at 0x{address:04X} overlaps "
                             f"{previous.register} at 0x{previous.address:04X} ({previous.where})")
        previous = row
    names = {}
    fields = {}
    for row in rows:
        for accessor in accessor_names(row):
            if accessor in names:
                raise TableError(f"{row.where}: accessor {accessor} is already defined at {names[accessor]}")
            names[accessor] = row.where
        key = (row.address, row.hi, row.lo)
        if key in fields:
            if row.setter != "-" or row.whole:
                raise TableError(f"{row.where}: field {row.hi}..{row.lo} of 0x{row.address:04X} repeats "
                                 f"{fields[key]}; a repeat may only be a second getter")
        else:
            fields[key] = row.where
            if not row.whole and (row.hi, row.lo) == (row.width - 1, 0):
                raise TableError(f"{row.where}: a field covering the whole register must be a repeat")


def accessor_names(row):
    names = ["get_" + row.name]
    if row.setter != "-":
        names.append("set_" + row.name)
    return names


def load(tables_dir):
    blocks = []
    for block, path in block_files(tables_dir):
        if not re.fullmatch(r"[a-z0-9_]+", block):
            raise TableError(f"{path}: block name '{block}' must be lower case letters, digits and underscores")
        counts_path = os.path.join(tables_dir, block + ".counts")
        if not os.path.exists(counts_path):
            raise TableError(f"{path}: the block has no counts file {counts_path}")
        blocks.append((block, read_block(block, path), counts_path))
    if not blocks:
        raise TableError(f"{tables_dir}: no register tables")
    every_row = [row for _, rows, _ in blocks for row in rows]
    check_registers(every_row)
    for block, rows, counts_path in blocks:
        expected, _ = read_counts(counts_path)
        compare_counts(f"block '{block}'", counts_path, expected, count(rows))
    total_path = os.path.join(tables_dir, "total.counts")
    if os.path.exists(total_path):
        expected, extra = read_counts(total_path)
        wanted = extra.get("blocks", "").split(",")
        present = {block for block, _, _ in blocks}
        if all(b in present for b in wanted):
            compare_counts("the whole class", total_path, expected, count(every_row), "the tables have")
    # The class lists the blocks in the order of their addresses.
    blocks.sort(key=lambda b: min((row.address for row in b[1]), default=0))
    return [(block, rows) for block, rows, _ in blocks]


def chunks(rows):
    return [rows[i:i + ROWS_PER_SOURCE] for i in range(0, len(rows), ROWS_PER_SOURCE)] or [[]]


def count_chunks(path):
    rows = sum(1 for _ in data_lines(path)) - 1
    return max(1, (rows + ROWS_PER_SOURCE - 1) // ROWS_PER_SOURCE)


def output_files(tables_dir, mode):
    if mode == "api":
        files = ["isp_registers/isp_sensor.h", "isp_sensor.cpp"]
        files += [block_header(block) for block, _ in block_files(tables_dir)]
        prefix = "isp_sensor_"
    else:
        files = ["isp_accessor_catalog_index.cpp"]
        prefix = "isp_accessor_catalog_"
    for block, path in block_files(tables_dir):
        files += [f"{prefix}{block}_{i}.cpp" for i in range(count_chunks(path))]
    return files


def block_header(block):
    return f"isp_registers/isp_sensor_{block}.h"


def accessor_class(block, index):
    """The class of one source's worth of a block's accessors: StatusAccessors0."""
    return "".join(word.capitalize() for word in block.split("_")) + f"Accessors{index}"


# ---------------------------------------------------------------- C++ output

BANNER = "// Generated by tools/isp_register_gen from isp_registers/tables. Do not edit.\n"


def raw_type(row):
    return "std::uint16_t" if row.width == 16 else "std::uint32_t"


def layout(row):
    return (f"{{0x{row.address:04X}u, {row.width}, {row.hi}, {row.lo}, "
            f"{'true' if row.signed else 'false'}, {row.exponent}}}")


# The check-only companion of each range-checked setter.
CHECKS = {"checked_int": "checkInteger", "checked_scaled": "checkScaled"}

SETTER_ARGUMENT = {"flag": "bool value", "word": "std::uint32_t value", "fixword": "double value",
                   "checked_int": "std::int32_t value", "checked_scaled": "double value"}


def declarations(row):
    if row.getter == "raw":
        yield f"    {raw_type(row)} get_{row.name}() const;"
    else:
        yield f"    double get_{row.name}() const;"
    if row.setter != "-":
        yield f"    void set_{row.name}({SETTER_ARGUMENT[row.setter]});"
    if row.setter in CHECKS:
        yield f"    void check_{row.name}({SETTER_ARGUMENT[row.setter]}) const;"


def definitions(owner, row):
    if row.getter == "raw":
        helper = "readRaw16" if row.width == 16 else "readRaw32"
        yield (f"{raw_type(row)} {owner}::get_{row.name}() const "
               f"{{ return {helper}(bus_, {layout(row)}); }}")
    else:
        yield f"double {owner}::get_{row.name}() const {{ return readScaled(bus_, {layout(row)}); }}"
    body = {
        "flag": "writeFlag(bus_, {l}, value);",
        "word": "writeWord(bus_, {l}, value);",
        "fixword": "writeFixedPointWord(bus_, {l}, value);",
        "checked_int": "writeCheckedInteger(bus_, \"{n}\", {l}, value);",
        "checked_scaled": "writeCheckedScaled(bus_, \"{n}\", {l}, value);",
    }.get(row.setter)
    if body:
        yield (f"void {owner}::set_{row.name}({SETTER_ARGUMENT[row.setter]}) "
               f"{{ {body.format(l=layout(row), n=row.name)} }}")
    if row.setter in CHECKS:
        yield (f"void {owner}::check_{row.name}({SETTER_ARGUMENT[row.setter]}) const "
               f"{{ {CHECKS[row.setter]}(\"{row.name}\", {layout(row)}, value); }}")


def write_file(path, text):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def generate_api(blocks, out_dir):
    # The accessors are split into classes of at most ROWS_PER_SOURCE table
    # rows, one header per block, which IspSensor inherits: a compiler spends
    # time quadratic in a class's member count on its declaration, and each
    # accessor source needs no more than its own block's header.
    classes = []
    for block, rows in blocks:
        names = [accessor_class(block, index) for index in range(len(chunks(rows)))]
        classes.extend(names)
        write_file(os.path.join(out_dir, block_header(block)), block_header_text(block, rows, names))
        for index, part in enumerate(chunks(rows)):
            lines = [BANNER, f'#include "{block_header(block)}"\n',
                     '#include "isp_registers/core/register_access.h"\n\n', "namespace isp {\n\n"]
            for row in part:
                lines.extend(line + "\n" for line in definitions(names[index], row))
            lines.append("\n} // namespace isp\n")
            write_file(os.path.join(out_dir, f"isp_sensor_{block}_{index}.cpp"), "".join(lines))
    write_file(os.path.join(out_dir, "isp_registers", "isp_sensor.h"), sensor_header_text(blocks, classes))
    write_file(os.path.join(out_dir, "isp_sensor.cpp"), sensor_source_text(classes))


def block_header_text(block, rows, names):
    text = [BANNER, "#pragma once\n\n#include <cstdint>\n\nnamespace mcm {\nclass BusDevice;\n}\n\n",
            f"// The accessors of the ISP's register block '{block}', which IspSensor\n"
            "// (isp_registers/isp_sensor.h) inherits; each reaches the ISP through the\n"
            "// sensor's bus device.\nnamespace isp {\n"]
    for name, part in zip(names, chunks(rows)):
        text.append(f"\nclass {name} {{\npublic:\n")
        for row in part:
            text.extend(line + "\n" for line in declarations(row))
        text.append(f"\nprotected:\n    explicit {name}(mcm::BusDevice &bus) : bus_(bus) {{}}\n"
                    f"    ~{name}() = default;\n    {name}(const {name} &) = delete;\n"
                    f"    {name} &operator=(const {name} &) = delete;\n\n"
                    "private:\n    mcm::BusDevice &bus_;\n};\n")
    text.append("\n} // namespace isp\n")
    return "".join(text)


def sensor_header_text(blocks, classes):
    includes = "".join(f'#include "{block_header(block)}"\n' for block, _ in blocks)
    bases = ",\n".join(f"                        public isp::{name}" for name in classes).lstrip()
    return BANNER + """#pragma once

#include <memory>

""" + includes + """
// Register API of the AP1302 ISP: one getter and, where the register allows,
// one setter per register and bit field, over the ISP's bus device; the
// accessors are declared block by block in the headers above. The class
// keeps nothing but the bus device; every getter reads the ISP and every
// setter writes it. Range-checked setters throw std::range_error; each has a
// check_ companion that refuses the same values the same way and touches
// nothing, so a caller can vet a value before it commits to it.
class IspSensor final : """ + bases + """ {
public:
    explicit IspSensor(std::unique_ptr<mcm::BusDevice> busDevice);
    ~IspSensor();

    IspSensor(const IspSensor &) = delete;
    IspSensor &operator=(const IspSensor &) = delete;

    // For transfers that have no accessor (firmware blocks, register windows).
    mcm::BusDevice &busDevice();

private:
    std::unique_ptr<mcm::BusDevice> busDevice_;
};
"""


def sensor_source_text(classes):
    bases = "".join(f"      isp::{name}(*busDevice),\n" for name in classes)
    return BANNER + """#include "isp_registers/isp_sensor.h"

#include <utility>

#include "camera_mcu/bus_device.h"

// Every accessor class gets the bus device before the sensor takes it over.
IspSensor::IspSensor(std::unique_ptr<mcm::BusDevice> busDevice)
    : """ + bases.lstrip() + """      busDevice_(std::move(busDevice))
{
}

IspSensor::~IspSensor() = default;

mcm::BusDevice &IspSensor::busDevice()
{
    return *busDevice_;
}
"""


FORM_ENUM = {"raw": "RawGetter", "scaled": "ScaledGetter", "flag": "FlagSetter", "word": "WordSetter",
             "fixword": "FixedPointWordSetter", "checked_int": "CheckedIntegerSetter",
             "checked_scaled": "CheckedScaledSetter"}
INVOKER = {
    "raw": "[](IspSensor &s) {{ return rawResult(s.get_{n}()); }}",
    "scaled": "[](IspSensor &s) {{ return s.get_{n}(); }}",
    "flag": "[](IspSensor &s, bool v) {{ s.set_{n}(v); }}",
    "word": "[](IspSensor &s, std::uint32_t v) {{ s.set_{n}(v); }}",
    "fixword": "[](IspSensor &s, double v) {{ s.set_{n}(v); }}",
    "checked_int": "[](IspSensor &s, std::int32_t v) {{ s.set_{n}(v); }}",
    "checked_scaled": "[](IspSensor &s, double v) {{ s.set_{n}(v); }}",
}
INVOKER_MEMBER = {"raw": "rawGetter", "scaled": "scaledGetter", "flag": "flagSetter", "word": "wordSetter",
                  "fixword": "doubleSetter", "checked_int": "integerSetter", "checked_scaled": "doubleSetter"}


def catalog_entries(row):
    forms = [row.getter] + ([row.setter] if row.setter != "-" else [])
    for form in forms:
        rng = row.range if form.startswith("checked") else ""
        invoker = INVOKER[form].format(n=row.name)
        yield (f"    entries.push_back(entry(\"{row.block}\", \"{row.name}\", AccessorForm::{FORM_ENUM[form]}, "
               f"{layout(row)}, {'true' if row.whole else 'false'}, \"{rng}\", "
               f"&AccessorEntry::{INVOKER_MEMBER[form]}, {invoker}));")


def generate_catalog(blocks, out_dir):
    functions = []
    for block, rows in blocks:
        for index, part in enumerate(chunks(rows)):
            function = f"appendAccessors_{block}_{index}"
            functions.append(function)
            lines = [BANNER, '#include "tests/isp_registers/accessor_catalog.h"\n\n',
                     '#include "isp_registers/isp_sensor.h"\n\n', "namespace isp_test {\n\n",
                     f"void {function}(std::vector<AccessorEntry> &entries)\n{{\n"]
            for row in part:
                lines.extend(line + "\n" for line in catalog_entries(row))
            lines.append("}\n\n} // namespace isp_test\n")
            write_file(os.path.join(out_dir, f"isp_accessor_catalog_{block}_{index}.cpp"), "".join(lines))
    index_lines = [BANNER, '#include "tests/isp_registers/accessor_catalog.h"\n\n', "namespace isp_test {\n\n"]
    index_lines += [f"void {f}(std::vector<AccessorEntry> &entries);\n" for f in functions]
    index_lines.append("\nstd::vector<AccessorEntry> allAccessors()\n{\n    std::vector<AccessorEntry> entries;\n")
    index_lines += [f"    {f}(entries);\n" for f in functions]
    index_lines.append("    return entries;\n}\n\n} // namespace isp_test\n")
    write_file(os.path.join(out_dir, "isp_accessor_catalog_index.cpp"), "".join(index_lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tables", required=True, help="directory of the register tables")
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--list-outputs", choices=("api", "catalog"))
    mode.add_argument("--api", metavar="OUT_DIR")
    mode.add_argument("--catalog", metavar="OUT_DIR")
    mode.add_argument("--check", action="store_true", help="only check the tables")
    args = parser.parse_args()
    if args.list_outputs:
        print(";".join(output_files(args.tables, args.list_outputs)))
        return 0
    try:
        blocks = load(args.tables)
    except TableError as error:
        print(f"isp_register_gen: error: {error}", file=sys.stderr)
        return 1
    if args.api:
        generate_api(blocks, args.api)
    elif args.catalog:
        generate_catalog(blocks, args.catalog)
    return 0


if __name__ == "__main__":
    sys.exit(main())
