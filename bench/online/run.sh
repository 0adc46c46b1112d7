#!/usr/bin/env bash
# The online benchmark on loopback: pairs of runners through a delaying link of 0, 50 and 150 +- 50 ms each
# way (key to own picture and to the other side's, holds per minute, real-time speed), and how many rooms of
# two runners at speed 0 one relay (nats-server with tools/relay/relay.conf) holds before the games stall,
# then the same on a cluster of three nodes with each room across two of them, with the players each node
# held (bench/online/bench.py says how each is measured). MOST_ROOMS 0: the pairs only.
#
#   bench/online/run.sh [BUILD_DIR] [MOST_ROOMS]   (default: build, 256)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd || echo "${1:-$root/build}")
most=${2:-256}
. "$root/tools/deps.sh"
qx_install "${QX_RELAY_PACKAGES[@]}"
. "$root/bench/build.sh"
qx_bench_build "$build" quorvix-headless title_data
exec python3 "$root/bench/online/bench.py" --runner "$build/hosts/headless/quorvix-headless" \
  --data-dir "$build/data" --most-rooms "$most"
