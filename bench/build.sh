# Sourced by the benchmarks: qx_bench_build BUILD_DIR [TARGET ...] configures
# BUILD_DIR as the tests' build is (the native preset, when it is not configured yet) and builds
# the targets there (everything when none is named).
qx_bench_build() {
  local build=$1
  shift
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" --preset native -B "$build" >/dev/null
  fi
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  cmake --build "$build" -j "$(nproc)" "${targets[@]}" >/dev/null
}
