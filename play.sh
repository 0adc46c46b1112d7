#!/usr/bin/env bash
# Installs what is missing, builds the game (the first time, and again after a
# change), and starts it in a window. Arguments are passed on to the game.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
qx_install "${QX_BUILD_PACKAGES[@]}"
if [ ! -f build-play/build.ninja ]; then
  cmake -S . -B build-play -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_BUILD_TESTS=OFF >/dev/null
fi
cmake --build build-play --target quorvix
exec build-play/hosts/sdl/quorvix "$@"
