#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: the Linux
# plug-in's tests, then the Windows DLLs' tests under wine.
# Usage: scripts/test.sh [--linux-only]
set -euo pipefail
cd "$(dirname "$0")/.."

linux_only=0
[ "${1:-}" = "--linux-only" ] && linux_only=1

if [ "$linux_only" -eq 1 ]; then
  scripts/install-deps.sh
else
  scripts/install-deps.sh --windows
fi

jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DWARMDIAL_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The preset and bank readers against arbitrary bytes, for a bounded time.
scripts/fuzz.sh "${WARMDIAL_FUZZ_SECONDS:-30}"

# The tests and the validator under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threading check under ThreadSanitizer.
scripts/sanitizers.sh

if [ "$linux_only" -eq 0 ]; then
  scripts/test-windows.sh
fi
