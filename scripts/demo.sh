#!/usr/bin/env bash
# demo.sh [--frames N] [--output PATH] [--timeout MS]: installs the dependencies, builds, and
# runs the example consumer against the simulated board; it saves the last
# frame as a PNG picture (./last-frame.png unless told otherwise).
# It builds only what it runs, the example consumer and the simulated-board
# library, optimised and without debug information.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh
cmake -S . -B build-demo -DPRODUCER_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-demo --parallel "$(nproc)" --target example_consumer producer_sim
./build-demo/tools/example_consumer ./build-demo/lib/VeltraXeloGenTL-sim.cti "$@"
