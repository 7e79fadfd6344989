#!/usr/bin/env bash
# check-exit-time-destructors.sh <build-dir>: compiles the sources of the
# product and of the simulated board, generated ones included, with clang's
# -Wexit-time-destructors as an error, over the build's compile commands
# (configured with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON and built, so that the
# generated sources exist). A consumer's thread may be inside the library, and
# the library's own threads may run, while the process ends: no object of
# static storage there may be destroyed by the exit handlers.
set -euo pipefail
build_dir=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/..")
python3 - "$source_dir" "$build_dir" <<'PYTHON'
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

source_dir, build_dir = sys.argv[1], sys.argv[2]
# Tests, tools, benchmarks and generators are outside the check.
product_folders = {"platform", "logging", "gentl", "camera_mcu", "capture", "isp_registers", "camera_device",
                   "data", "camera_module", "composition", "sim"}


def in_product(path):
    for root in (build_dir, source_dir):
        relative = os.path.relpath(path, root)
        if not relative.startswith(".."):
            return relative.split(os.sep)[0] in product_folders
    return False


def check(command):
    arguments = shlex.split(command["command"])
    kept = [a for a in arguments[1:] if a.startswith(("-I", "-D", "-std=", "-isystem"))]
    result = subprocess.run(["clang++", *kept, "-fsyntax-only", "-Wno-everything", "-Werror=exit-time-destructors",
                             command["file"]], cwd=command["directory"], capture_output=True, text=True)
    return result.returncode, result.stderr


with open(os.path.join(build_dir, "compile_commands.json")) as database:
    commands = [c for c in json.load(database) if in_product(os.path.realpath(c["file"]))]
if not commands:
    sys.exit("check-exit-time-destructors.sh: no product sources in the compile commands")
with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
    failures = [errors for status, errors in pool.map(check, commands) if status != 0]
for errors in failures:
    sys.stderr.write(errors)
if failures:
    sys.exit("check-exit-time-destructors.sh: a static above is destroyed at exit; make it a constant or "
             "platform::NeverDestroyed")
print(f"check-exit-time-destructors.sh: {len(commands)} sources checked")
PYTHON
