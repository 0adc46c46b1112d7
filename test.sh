#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the native build, the
# same built by clang under AddressSanitizer and UndefinedBehaviorSanitizer, the
# window host under Xvfb, the fuzz targets (every reader of outside input), the web
# page, the Debian package, the Windows build under Wine, and two builds of both
# packages compared byte for byte.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
qx_install "${QX_BUILD_PACKAGES[@]}" "${QX_RELAY_PACKAGES[@]}" libgtest-dev clang libclang-rt-14-dev clang-format xvfb xdotool xauth ffmpeg \
  python3-websockets x11-utils openbox wmctrl

jobs=$(nproc)
failures=()
step() {
  local name=$1
  shift
  echo "=== $name"
  if "$@"; then echo "=== $name: passed"; else echo "=== $name: FAILED"; failures+=("$name"); fi
}

build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null &&
    cmake --build "$dir" -j "$jobs" &&
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900
}

step "format" tools/check-format.sh
step "layers" tools/check-layers.sh
step "native build and tests" build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The window host runs under Xvfb in the first build; here the game and the
# other hosts run under the sanitizers.
step "sanitizer build and tests" build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON -DQX_BUILD_SDL=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
[ -x tools/fuzz/run.sh ] && step "fuzzing: every reader, 60 s in all" tools/fuzz/run.sh 60
[ -x hosts/web/tests/run.sh ] && step "web page" hosts/web/tests/run.sh
step "Debian package" tests/release/package/run.sh
step "Windows build under Wine" tests/release/windows/run.sh
step "reproducible builds" tests/release/reproducible/run.sh --with-this-tree

if [ ${#failures[@]} -ne 0 ]; then
  echo "FAILED: ${failures[*]}"
  exit 1
fi
echo "All test steps passed."
