#!/usr/bin/env bash
# Installs what the build needs, builds the plug-in, installs it where Linux
# hosts look for VST 2.4 plug-ins (~/.vst) and for LV2 bundles (~/.lv2), and
# renders the demo.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=${WARMDIAL_JOBS:-$(nproc)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
cmake --install build --prefix "${VST_PATH_INSTALL:-$HOME/.vst}"
scripts/demo.sh build
