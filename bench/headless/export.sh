#!/usr/bin/env bash
# The runner's export speed and memory: two-player matches at speed 0, paddles still, one after
# another (a new one every 4 minutes, a match lasting about 3.6), run without export, then exported to WebM, MP4 and GIF, each timed by the wall
# clock and given as a multiple of real time (program time over the wall time it took), with the
# peak memory of the runner and its export helper (the larger of the two). An hour's export
# (SECONDS 3600) should stay at 20x real time or better in WebM and MP4, its memory no higher than
# a minute's.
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
for ((at = 0; at < seconds; at += 240)); do
  printf 'key b\nkey 2\nkey 0 Enter\nwait %d\n' "$(((seconds - at < 240 ? seconds - at : 240) * 1000))"
done >"$scratch/rally.txt"

echo "${seconds} s of matches on $(nproc) cores:"
for output in "" "--video rally.webm" "--video rally.mp4" "--gif rally.gif"; do
  # shellcheck disable=SC2086
  (cd "$scratch" && python3 - "$seconds" "$output" "$runner" --data-dir "$build/data" $output rally.txt <<'PY'
import os, resource, subprocess, sys, time
seconds, output, command = float(sys.argv[1]), sys.argv[2], sys.argv[3:]
start = time.monotonic()
subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.monotonic() - start
# The children's peak: the largest of the runner and the helper it waited for.
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
size = ", %d KiB" % (os.path.getsize(output.split()[1]) // 1024) if output else ""
print("  %-20s %8.2f s wall, %7.1fx real time, %6.0f MB peak%s" % (output or "no export", wall, seconds / wall, peak, size))
PY
  )
done
