#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Installs the AArch64 cross build on Debian 12 (amd64): the cross compiler,
# through dpkg multiarch the arm64 packages the product and its tests link and
# run with, and qemu-user with its binfmt_misc handler, so that AArch64
# programs, the tests' child processes among them, run as if native.
set -euo pipefail
cd "$(dirname "$0")"
source ./package-installation.sh

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  as_root dpkg --add-architecture arm64
fi

install_missing_packages \
  g++-aarch64-linux-gnu qemu-user-static binfmt-support \
  libc6:arm64 libstdc++6:arm64 libgtest-dev:arm64 libgmock-dev:arm64 \
  libaravis-dev:arm64 libxml2-dev:arm64 zlib1g-dev:arm64

# Without a running init the package installation may have left the handler
# unregistered; update-binfmts mounts binfmt_misc where it is missing.
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
  as_root update-binfmts --enable qemu-aarch64
fi
