#!/usr/bin/env bash
# check-format.sh [--fix]: checks that every C and C++ file git tracks is
# formatted as .clang-format says; with --fix, formats them in place.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h' '*.hpp')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${sources[@]}"
elif ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "check-format.sh: the files above are not formatted; 'bash scripts/check-format.sh --fix' formats them" >&2
  exit 1
fi
