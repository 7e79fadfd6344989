#!/usr/bin/env bash
# test-arm64.sh [build-dir]: the AArch64 build and its tests. Installs the
# cross build, builds the product, its simulated-board twin and the tests in
# build-dir (default build-arm64) with Debian's aarch64-linux-gnu compiler,
# then runs under qemu-user the product executed as a program, which prints
# its banner through its own program interpreter, and all the tests, among them
# the export check. No sanitizer builds.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-arm64}
jobs=$(nproc)
bash scripts/install-dependencies.sh arm64

# The optimisation of the default build, without its debug information, which
# would only make the build slower.
cmake -S . -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.toolchain.cmake \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DPRODUCER_BUILD_TESTS=ON \
  -DPRODUCER_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build_dir" --parallel "$jobs" --target producer producer_sim producer_tests

"$build_dir/lib/VeltraXeloGenTL.cti"
ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --no-tests=error
