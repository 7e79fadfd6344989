#!/usr/bin/env bash
# bench.sh [benchmark options...]: builds the benchmarks optimised in
# build-bench and runs each of them; the options go to every benchmark
# (e.g. --benchmark_repetitions=5). Never part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh
cmake -S . -B build-bench -DPRODUCER_BUILD_BENCHMARKS=ON -DPRODUCER_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --parallel "$(nproc)" --target benchmarks
for benchmark in build-bench/bench/*_bench; do
  echo "== $(basename "$benchmark")"
  "$benchmark" "$@"
done
