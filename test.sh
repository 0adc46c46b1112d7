#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the native build, the
# same built by clang under AddressSanitizer and UndefinedBehaviorSanitizer, the
# window host under Xvfb, the fuzz targets (every reader of outside input), the web
# page, the Debian package, the Windows build under Wine, and two builds of both
# packages compared byte for byte. The builds are CMakePresets.json's: native
# (build/, which ./play.sh then plays from) and sanitizer (build-asan/), each
# with warnings as errors. docs/DEVELOPING.md lists what each step checks.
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

# build_and_test PRESET: configures, builds and tests one configuration of CMakePresets.json.
build_and_test() {
  local preset=$1
  cmake --preset "$preset" >/dev/null &&
    cmake --build --preset "$preset" -j "$jobs" &&
    ctest --preset "$preset" -j "$jobs"
}

step "format" tools/check-format.sh
step "layers" tools/check-layers.sh
step "native build and tests" build_and_test native
# The window host runs under Xvfb in the first build; here the game and the
# other hosts run under the sanitizers.
step "sanitizer build and tests" build_and_test sanitizer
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
