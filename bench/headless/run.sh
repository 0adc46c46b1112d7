#!/usr/bin/env bash
# The headless runner's benchmark: processor time per frame in 200 000 frames of
# one-player play at speed 0 with nothing watching (no keys, no shots), the
# median of several runs; given a second runner (another build's), both in turn.
#
#   bench/headless/run.sh [BUILD_DIR [OTHER_RUNNER]] [RUNS]
#   (default: build, as test.sh uses; 9 runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
. "$root/bench/build.sh"
qx_bench_build "$build" quorvix-headless
runners=(--runner "$build/hosts/headless/quorvix-headless")
runs=9
if [ $# -ge 2 ]; then
  if [[ $2 =~ ^[0-9]+$ ]]; then runs=$2; else runners+=(--runner "$2"); fi
fi
[ $# -ge 3 ] && runs=$3
exec python3 "$root/bench/headless/bench.py" "${runners[@]}" --runs "$runs"
