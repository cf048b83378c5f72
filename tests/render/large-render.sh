#!/usr/bin/env bash
# A render whose output passes 4 GiB, read back to its end with libsndfile:
# 47 minutes of stereo at 192 kHz in 16-bit samples, written as 32-bit float
# (4.3 GB), must come out as an RF64 file of every frame, from the Linux
# renderer and, when build-win64/ holds it, from the Windows one under wine.
# Needs about 6.5 GB of free space in TMPDIR and a few minutes;
# scripts/test.sh runs it with --slow.
# Usage: tests/render/large-render.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build}
mkdir -p "$build" && build=$(cd "$build" && pwd)
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "${WARMDIAL_JOBS:-4}" --target warmdial-render render_test_files >/dev/null

seconds=2800
frames=$((seconds * 192000))
work=$(mktemp -d "${TMPDIR:-/tmp}/warmdial-large.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/tests/render/render_test_files" write "$work/in.wav" "$seconds"
"$build/tools/render/warmdial-render" --quiet --bits float --program "Glue Things Together" "$work/in.wav" "$work/out.wav"
ls -l "$work/out.wav"
"$build/tests/render/render_test_files" check "$work/out.wav" "$frames"
rm "$work/out.wav"

# The Windows renderer's own WAV writer, under wine, when it is built.
exe=$root/build-win64/tools/render/warmdial-render.exe
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [ -f "$exe" ] && [ -x "$wine64" ]; then
  export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  "$wine64" "$exe" --plugin "$root/build-win64/vst/OrvoWarmDial.dll" --quiet --bits float \
    --program "Glue Things Together" "$work/in.wav" "$work/out-windows.wav"
  wineserver -k 2>/dev/null || true
  ls -l "$work/out-windows.wav"
  "$build/tests/render/render_test_files" check "$work/out-windows.wav" "$frames"
fi
echo "large render: passed"
