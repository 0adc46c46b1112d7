#!/usr/bin/env bash
# The time a jump back in a replay costs: an hour of one-player play at speed 0
# with a paddle key every 160 ms (paddle left and right in turn) is recorded
# once, then played again by the runner without waiting, with and without its
# checks, each timed by the wall clock over several runs (the median is given).
#
#   bench/headless/replay.sh [BUILD_DIR] [MINUTES] [RUNS]   (default: build, 60, 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd || echo "${1:-$root/build}")
minutes=${2:-60}
runs=${3:-5}
. "$root/bench/build.sh"
qx_bench_build "$build" quorvix-headless title_data
runner=$build/hosts/headless/quorvix-headless
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One player, speed 0, then the paddle keys for the whole time.
python3 "$root/bench/replay_hour.py" "$minutes" >"$scratch/hour.txt"
(cd "$scratch" && "$runner" --clock 12:00:00 --data-dir "$build/data" --record hour.qxr hour.txt)
echo "a recording of ${minutes} min of play: $(($(stat -c %s "$scratch/hour.qxr") / 1024)) KiB," \
  "$(wc -l <"$scratch/hour.qxr") lines; on $(nproc) cores, the median of $runs runs:"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
time_runs() {
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    (cd "$scratch" && "$runner" --data-dir "$build/data" "$@" >/dev/null 2>&1) || true
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
  done | median
}
echo "  replayed with its checks:        $(time_runs --replay hour.qxr) s"
echo "  its keys as a script, no checks: $(time_runs --clock 12:00:00 hour.txt) s"
