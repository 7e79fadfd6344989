#!/usr/bin/env bash
# build.sh <build-dir> [cmake options...]: configures and builds in parallel.
set -euo pipefail
build_dir=$1
shift
cmake -S "$(dirname "$0")/.." -B "$build_dir" "$@" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
