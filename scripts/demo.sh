#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the example consumer against the
# simulated board.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh
bash scripts/build.sh build -DPRODUCER_BUILD_TESTS=OFF
./build/tools/example_consumer ./build/lib/VeltraXeloGenTL-sim.cti
