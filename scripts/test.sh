#!/usr/bin/env bash
# Installs the dependencies, checks the formatting, builds with warnings as
# errors, checks that no static of the product or the simulated board is
# destroyed at exit (scripts/check-exit-time-destructors.sh), and runs every
# test: AddressSanitizer
# with UndefinedBehaviorSanitizer and a short soak (scripts/soak.sh), then
# ThreadSanitizer over the tests labelled "threads", then the optimised
# build of the boards' architecture, AArch64, under qemu-user
# (scripts/test-arm64.sh). The optimised build runs there only, which keeps
# a full run within its time on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh
bash scripts/check-format.sh
jobs=$(nproc)
# Line tables only: failures still show files and lines, and the builds take
# far less time than with full debug information.
debug_flags=-DCMAKE_CXX_FLAGS_DEBUG=-g1
strict=-DPRODUCER_WARNINGS_AS_ERRORS=ON

bash scripts/build.sh build-asan -DPRODUCER_BUILD_TESTS=ON -DPRODUCER_SANITIZER=address -DCMAKE_BUILD_TYPE=Debug \
  "$debug_flags" "$strict" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
# Over that build's compile commands, once its generated sources exist.
bash scripts/check-exit-time-destructors.sh build-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --parallel "$jobs"
# A short soak on the sanitizer build just made (scripts/soak.sh runs long ones).
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build-asan/tools/producer_soak --duration 20

# Only the tests it runs are built.
cmake -S . -B build-tsan -DPRODUCER_BUILD_TESTS=ON -DPRODUCER_SANITIZER=thread -DCMAKE_BUILD_TYPE=Debug \
  "$debug_flags" "$strict" >/dev/null
cmake --build build-tsan --parallel "$jobs" --target producer_threads_tests
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" -L threads --no-tests=error
bash scripts/test-arm64.sh
