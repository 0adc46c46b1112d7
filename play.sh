#!/usr/bin/env bash
# Installs what is missing, builds the game (the first time, and again after a
# change), and starts it in a window. Arguments are passed on to the game.
# The build is the native one of CMakePresets.json, in build/: after ./test.sh
# the window is already built there.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
qx_install "${QX_BUILD_PACKAGES[@]}"
if [ ! -f build/build.ninja ]; then
  # Configured here first: without the tests, and a warning is no error in a player's build.
  cmake --preset native -DQX_BUILD_TESTS=OFF -DQX_WARNINGS_AS_ERRORS=OFF >/dev/null
fi
cmake --build --preset native --target quorvix
exec build/hosts/sdl/quorvix "$@"
