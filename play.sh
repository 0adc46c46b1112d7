#!/usr/bin/env bash
# Installs what is missing, builds the game once, and starts it in a window.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
qx_install "${QX_BUILD_PACKAGES[@]}"
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build
exec build/platform/sdl/quorvix "$@"
