#!/usr/bin/env bash
# Fuzzes the preset and bank readers with libFuzzer for a bounded time,
# starting from seeds that the plug-in's own encoder writes.
# Usage: scripts/fuzz.sh [SECONDS]   (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
jobs=${WARMDIAL_JOBS:-$(nproc)}

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DWARMDIAL_FUZZ=ON -DWARMDIAL_TESTS=OFF -DWARMDIAL_TOOLS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target preset_reader_fuzz preset_fuzz_seeds >/dev/null

corpus=build-fuzz/corpus
rm -rf "$corpus" && mkdir -p "$corpus"
build-fuzz/fuzz/preset_fuzz_seeds "$corpus"
build-fuzz/fuzz/preset_reader_fuzz -max_total_time="$seconds" -max_len=5000 -print_final_stats=1 \
  "$corpus" 2>build-fuzz/fuzz.log || { tail -40 build-fuzz/fuzz.log; echo "the preset reader fuzzer found a fault"; exit 1; }
grep -E 'stat::number_of_executed_units|Done' build-fuzz/fuzz.log | tail -2
echo "preset reader fuzzing: no fault in ${seconds} s"
