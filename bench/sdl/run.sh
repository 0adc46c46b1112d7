#!/usr/bin/env bash
# The window host's benchmark: processor time of quorvix in 10 s at a prompt and in 10 s of
# play under Xvfb, beside the smallest SDL2 program with the same window and present rate.
#
#   bench/sdl/run.sh [BUILD_DIR]      (default: build, as play.sh and test.sh use)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd || echo "${1:-$root/build}")
. "$root/bench/build.sh"
qx_bench_build "$build"
exec python3 "$root/bench/sdl/bench.py" \
  --quorvix "$build/hosts/sdl/quorvix" \
  --minimal "$build/hosts/sdl/qx_sdl_bench_minimal" \
  --title "$build/data/qxtitle.arr"
