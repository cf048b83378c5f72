#!/usr/bin/env bash
# Renders the editor window with the project's own headless window system
# and writes it to docs/editor.png (the picture in the README). Needs no X
# display. With a directory argument, the about screen and the open program
# menu are written there too.
# Usage: scripts/screenshot.sh [EXTRA_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${WARMDIAL_JOBS:-$(nproc)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs" --target editor_screenshot
mkdir -p docs
if [ $# -ge 1 ]; then
  mkdir -p "$1"
  build/tests/editor/editor_screenshot docs/editor.png "$1/editor-about.png" "$1/editor-menu.png"
else
  build/tests/editor/editor_screenshot docs/editor.png
fi
# The same window as a 2x (HiDPI) desktop shows it.
build/tests/editor/editor_screenshot --scale 2 docs/editor-2x.png
echo "docs/editor.png docs/editor-2x.png"
