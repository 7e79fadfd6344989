#!/usr/bin/env bash
# soak.sh [--duration SECONDS] [--seed N] [--threads N] [--cameras N] [--steps N]:
# builds the soak with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan (the sanitizer build of scripts/test.sh) and runs it against the
# simulated board: random starts, stops, flushes, revokes and re-announces,
# reconfigurations and closes from several threads, 10 minutes unless told.
# It prints its seed; the same seed makes the same random choices. Never part of the
# tests; scripts/test.sh runs a short one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh
cmake -S . -B build-asan -DPRODUCER_BUILD_TESTS=ON -DPRODUCER_SANITIZER=address -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan --parallel "$(nproc)" --target producer_soak
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build-asan/tools/producer_soak "$@"
