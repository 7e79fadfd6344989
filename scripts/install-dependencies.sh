#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# install-dependencies.sh [arm64]: installs what building, testing and the demo
# need on Debian 12. With "arm64" it also installs the AArch64 cross build
# (scripts/install-arm64-dependencies.sh).
set -euo pipefail
cd "$(dirname "$0")"
source ./package-installation.sh

install_missing_packages \
  cmake g++ make pkg-config git \
  googletest libgtest-dev libgmock-dev libbenchmark-dev \
  libaravis-dev libxml2-dev libxml2-utils python3 zlib1g-dev clang-format clang

case "${1:-}" in
  "") ;;
  arm64) bash ./install-arm64-dependencies.sh ;;
  *)
    echo "usage: $0 [arm64]" >&2
    exit 2
    ;;
esac
