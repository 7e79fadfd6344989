#!/usr/bin/env bash
# demo.sh [--frames N] [--output PATH]: installs the dependencies, builds, and
# runs the example consumer against the simulated board; it saves the last
# frame as a PNG picture (./last-frame.png unless told otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh
bash scripts/build.sh build-demo -DPRODUCER_BUILD_TESTS=OFF
./build-demo/tools/example_consumer ./build-demo/lib/VeltraXeloGenTL-sim.cti "$@"
