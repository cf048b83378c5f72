#!/usr/bin/env bash
# Installs what building and testing needs on a fresh Debian 12 machine.
# Usage: scripts/install-deps.sh [--windows]
#   --windows  also the mingw-w64 cross compilers and wine (32- and 64-bit)
set -euo pipefail

want_windows=0
for arg in "$@"; do
  case "$arg" in
    --windows) want_windows=1 ;;
    *) echo "install-deps: unknown option $arg" >&2; exit 2 ;;
  esac
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

packages=(cmake g++ make pkg-config libsndfile1-dev libgtest-dev clang)
# The editor: Xlib's headers (the library is opened at run time), the fonts and
# FreeType to rasterise them into glyph tables at build time, Xvfb for the
# window tests.
packages+=(libx11-dev libfreetype-dev fonts-liberation xvfb)
# The editor host's leak check runs a few open and close cycles under valgrind.
packages+=(valgrind)
if [ "$want_windows" -eq 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  packages+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
