#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the example consumer against the
# simulated board.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh
bash scripts/build.sh build-demo -DPRODUCER_BUILD_TESTS=OFF
./build-demo/tools/example_consumer ./build-demo/lib/VeltraXeloGenTL-sim.cti
