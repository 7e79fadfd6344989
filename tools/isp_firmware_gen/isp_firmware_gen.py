#!/usr/bin/env python3
"""Writes the C++ source that embeds the ISP firmware image, its descriptor and
the CSI PLL table into the library.

The real firmware image and the full PLL table do not come with the sources;
they are inputs of the build:

  --image IMAGE --descriptor DESCRIPTOR   a firmware image and its descriptor
  --synthetic                             a synthetic image for the simulated
                                          board (the default of the build)
  --pll-table TABLE                       the CSI PLL table (tab-separated)
  --output FILE                           the C++ source to write

The descriptor is a text of "key = value" lines ('#' starts a comment):
  model               camera model the image is built for
  size                length of the image in bytes (must match the file)
  first_stage_length  bytes of the first stage, after which the ISP's PLL is
                      set up (at most the size)
  checksum            16-bit checksum the ISP reports once the image has
                      booted (not 0)
  build_date          the image's build date and time
  reserved1, reserved3, reserved6   the descriptor's further values
                      (reserved3 is signed)

The PLL table has a header line and one row per lane data rate, columns:
  key second_rate input_frequency pll0 pll1 cpu ipipe sinf hinf hinf_mipi ip
  spi primary_sensor secondary_sensor spare
with the rates as decimal numbers and the dividers as 0x-prefixed hexadecimal.

The synthetic image has the size and stage layout of the supported camera's
image (73,672 bytes, first stage 1,016) and pseudo-random contents behind a
banner that names it; its checksum is the simulated ISP's (CRC-16, polynomial
0x1021, initial value 0xFFFF, as sim/camera/isp_boot_checksum.cpp computes it).
It is not firmware: it only boots the simulated ISP, and the product library
refuses to upload it.
"""

import argparse
import os
import re
import sys

SYNTHETIC_SIZE = 73672
SYNTHETIC_FIRST_STAGE = 1016
SYNTHETIC_BANNER = (b"SYNTHETIC ISP FIRMWARE IMAGE FOR THE SIMULATED BOARD ONLY - "
                    b"NOT FIRMWARE, NEVER UPLOAD IT TO A CAMERA\0")
DESCRIPTOR_KEYS = ["model", "size", "first_stage_length", "checksum", "build_date",
                   "reserved1", "reserved3", "reserved6"]
PLL_COLUMNS = ["key", "second_rate", "input_frequency", "pll0", "pll1", "cpu", "ipipe", "sinf", "hinf",
               "hinf_mipi", "ip", "spi", "primary_sensor", "secondary_sensor", "spare"]
RATE_COLUMNS = 3
DECIMAL = re.compile(r"[0-9]+(\.[0-9]+)?")
HEXADECIMAL = re.compile(r"0x[0-9A-Fa-f]{1,8}")


class InputError(Exception):
    pass


def boot_checksum(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def synthetic_image():
    data = bytearray(SYNTHETIC_BANNER)
    state = 0x2545F491
    while len(data) < SYNTHETIC_SIZE:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        data.append(state & 0xFF)
    image = bytes(data)
    checksum = boot_checksum(image)
    if checksum == 0:
        raise InputError("the synthetic image's checksum is 0; change its banner")
    descriptor = {"model": "kwM3800-25xne", "size": SYNTHETIC_SIZE, "first_stage_length": SYNTHETIC_FIRST_STAGE,
                  "checksum": checksum, "build_date": "synthetic", "reserved1": 400, "reserved3": -1,
                  "reserved6": 0x300000}
    return image, descriptor


def parse_number(text, where):
    try:
        return int(text, 0)
    except ValueError:
        raise InputError(f"{where}: '{text}' is not a number")


def read_descriptor(path, image_size):
    values = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            key, sep, value = (part.strip() for part in line.partition("="))
            where = f"{path}:{number}"
            if not sep or key not in DESCRIPTOR_KEYS:
                raise InputError(f"{where}: expected 'key = value' with a key of {', '.join(DESCRIPTOR_KEYS)}")
            values[key] = value if key in ("model", "build_date") else parse_number(value, where)
    missing = [key for key in DESCRIPTOR_KEYS if key not in values]
    if missing:
        raise InputError(f"{path}: missing {', '.join(missing)}")
    if values["size"] != image_size:
        raise InputError(f"{path}: size {values['size']} differs from the image's {image_size} bytes")
    if not 0 <= values["first_stage_length"] <= image_size:
        raise InputError(f"{path}: first_stage_length {values['first_stage_length']} exceeds the image")
    if not 0 < values["checksum"] <= 0xFFFF:
        raise InputError(f"{path}: checksum {values['checksum']} is not a non-zero 16-bit number")
    for key in ("reserved1", "reserved6"):
        if not 0 <= values[key] < 1 << 64:
            raise InputError(f"{path}: {key} is not an unsigned 64-bit number")
    if not -(1 << 31) <= values["reserved3"] < 1 << 31:
        raise InputError(f"{path}: reserved3 is not a signed 32-bit number")
    return values


def read_pll_table(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        lines = [(n, line.rstrip("\n")) for n, line in enumerate(f, 1)
                 if line.strip() and not line.startswith("#")]
    if not lines or lines[0][1].split("\t") != PLL_COLUMNS:
        raise InputError(f"{path}: the first line must be the header: {' '.join(PLL_COLUMNS)}")
    for number, line in lines[1:]:
        cells = line.split("\t")
        where = f"{path}:{number}"
        if len(cells) != len(PLL_COLUMNS):
            raise InputError(f"{where}: {len(cells)} columns, expected {len(PLL_COLUMNS)}")
        for column, cell in enumerate(cells):
            pattern = DECIMAL if column < RATE_COLUMNS else HEXADECIMAL
            if not pattern.fullmatch(cell):
                kind = "a decimal number" if column < RATE_COLUMNS else "a 0x-prefixed 32-bit hexadecimal number"
                raise InputError(f"{where}: {PLL_COLUMNS[column]} '{cell}' is not {kind}")
        rows.append(cells)
    if not rows:
        raise InputError(f"{path}: no rows")
    return rows


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def double_literal(text):
    return text if "." in text else text + ".0"


def source_text(image, descriptor, synthetic, origin, pll_rows, pll_origin):
    lines = ["// Generated at build time by tools/isp_firmware_gen; do not edit.",
             f"// Firmware image: {origin}",
             f"// CSI PLL table: {pll_origin}",
             '#include "data/isp_firmware_data.h"', "", "namespace {", "",
             f"const std::uint8_t imageBytes[{max(len(image), 1)}] = {{"]
    for start in range(0, len(image), 16):
        lines.append("    " + " ".join(f"0x{b:02x}," for b in image[start:start + 16]))
    lines += ["};", "", "const CsiPllEntry pllEntries[] = {"]
    for cells in pll_rows:
        rates = ", ".join(double_literal(cell) for cell in cells[:RATE_COLUMNS])
        dividers = ", ".join(cell + "u" for cell in cells[RATE_COLUMNS:])
        lines.append(f"    {{{rates}, {dividers}}},")
    lines += ["};", "", "} // namespace", "",
              "const EmbeddedIspFirmware &EmbeddedIspFirmwareImage()", "{",
              "    static const EmbeddedIspFirmware firmware{",
              f"        imageBytes, {len(image)}u, {c_string(descriptor['model'])}, {descriptor['reserved1']}ull,",
              f"        {c_string(descriptor['build_date'])}, static_cast<std::int32_t>({descriptor['reserved3']}ll), "
              f"0x{descriptor['checksum']:04x}u, {descriptor['first_stage_length']}ull, {descriptor['reserved6']}ull,",
              f"        {'true' if synthetic else 'false'}, {c_string(origin)}}};",
              "    return firmware;", "}", "",
              "const CsiPllTable &EmbeddedCsiPllTable()", "{",
              f"    static const CsiPllTable table{{pllEntries, {len(pll_rows)}u, {c_string(pll_origin)}}};",
              "    return table;", "}", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--image")
    source.add_argument("--synthetic", action="store_true")
    parser.add_argument("--descriptor")
    parser.add_argument("--pll-table", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    try:
        if args.synthetic:
            image, descriptor = synthetic_image()
            origin = "synthetic image for the simulated board"
        else:
            if not args.descriptor:
                raise InputError("--image needs --descriptor")
            with open(args.image, "rb") as f:
                image = f.read()
            descriptor = read_descriptor(args.descriptor, len(image))
            origin = "image " + os.path.abspath(args.image)
        pll_rows = read_pll_table(args.pll_table)
    except (InputError, OSError) as error:
        print(f"isp_firmware_gen: error: {error}", file=sys.stderr)
        return 1
    pll_origin = os.path.abspath(args.pll_table)
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(source_text(image, descriptor, args.synthetic, origin, pll_rows, pll_origin))
    print(f"ISP firmware: embedding {origin} ({len(image)} bytes, first stage "
          f"{descriptor['first_stage_length']} bytes, checksum 0x{descriptor['checksum']:04x})")
    print(f"ISP firmware: embedding the CSI PLL table {pll_origin} ({len(pll_rows)} rows)")
    if args.synthetic:
        print("ISP firmware: the synthetic image only boots the simulated ISP, and the product library refuses to "
              "upload it; a real camera needs the real image "
              "and PLL table (PRODUCER_ISP_FIRMWARE_IMAGE, PRODUCER_ISP_FIRMWARE_DESCRIPTOR, PRODUCER_ISP_PLL_TABLE)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
