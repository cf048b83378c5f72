#!/usr/bin/env bash
# A render whose output passes 4 GiB, read back to its end with libsndfile:
# 47 minutes of stereo at 192 kHz in 16-bit samples, written as 32-bit float
# (4.3 GB), must come out as an RF64 file of every frame. Needs about 6.5 GB
# of free space in TMPDIR and a few minutes; scripts/test.sh runs it with
# --slow.
# Usage: tests/render/large-render.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build}
mkdir -p "$build" && build=$(cd "$build" && pwd)
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "${WARMDIAL_JOBS:-4}" --target warmdial-render render_long_signal >/dev/null

seconds=2800
frames=$((seconds * 192000))
work=$(mktemp -d "${TMPDIR:-/tmp}/warmdial-large.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/tests/render/render_long_signal" write "$work/in.wav" "$seconds"
"$build/tools/render/warmdial-render" --quiet --bits float --program "Glue Things Together" "$work/in.wav" "$work/out.wav"
ls -l "$work/out.wav"
"$build/tests/render/render_long_signal" check "$work/out.wav" "$frames"
echo "large render: passed"
