#!/usr/bin/env bash
# The window's jumps in a replay of an hour (bench/replay_hour.py, recorded by
# the runner) under Xvfb: how long its reading-through takes as it opens, and
# a jump back of 10 s from its last minute and to its first, each timed from
# the key or click to the title's new moment (the median of several).
#
#   bench/sdl/replay.sh [BUILD_DIR] [MINUTES] [RUNS]   (default: build, 60, 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd || echo "${1:-$root/build}")
minutes=${2:-60}
runs=${3:-5}
. "$root/bench/build.sh"
qx_bench_build "$build" quorvix quorvix-headless title_data
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
python3 "$root/bench/replay_hour.py" "$minutes" >"$scratch/hour.txt"
(cd "$scratch" && "$build/hosts/headless/quorvix-headless" --clock 12:00:00 --data-dir "$build/data" \
  --record hour.qxr hour.txt)
exec python3 "$root/bench/sdl/replay_jump.py" --quorvix "$build/hosts/sdl/quorvix" --replay "$scratch/hour.qxr" \
  --title "$build/data/qxtitle.arr" --runs "$runs"
