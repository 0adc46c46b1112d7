#!/usr/bin/env bash
# The runner's export speed: a 60 s two-player rally (speed 0, paddles still) run without export,
# then exported to WebM, MP4 and GIF, each timed by the wall clock and given as a multiple of
# real time (60 s of program time over the wall time it took).
#
#   bench/headless/export.sh [BUILD_DIR] [SECONDS]   (default: build, 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd || echo "${1:-$root/build}")
seconds=${2:-60}
. "$root/bench/build.sh"
qx_bench_build "$build" quorvix-headless title_data
runner=$build/hosts/headless/quorvix-headless
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf 'key b\nkey 2\nkey 0 Enter\nwait %d\n' "$((seconds * 1000))" >"$scratch/rally.txt"

echo "a ${seconds} s rally on $(nproc) cores:"
for outputs in "" "--video rally.webm" "--video rally.mp4" "--gif rally.gif"; do
  start=$(date +%s.%N)
  # shellcheck disable=SC2086
  (cd "$scratch" && "$runner" --data-dir "$build/data" $outputs rally.txt 2>/dev/null)
  end=$(date +%s.%N)
  size=""
  [ -n "$outputs" ] && size=", $(($(stat -c %s "$scratch/${outputs#* }") / 1024)) KiB"
  awk -v what="${outputs:-no export}" -v start="$start" -v end="$end" -v s="$seconds" -v size="$size" \
    'BEGIN { wall = end - start; printf "  %-20s %7.2f s wall, %7.1fx real time%s\n", what, wall, s / wall, size }'
done
