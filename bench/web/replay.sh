#!/usr/bin/env bash
# The page's jumps in a replay of an hour (bench/replay_hour.py, recorded by
# the native runner), in headless chromium: see replay.mjs.
#
#   bench/web/replay.sh [MINUTES] [RUNS]      (default 60, 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tests=$root/hosts/web/tests
minutes=${1:-60}
runs=${2:-5}
. "$root/tools/deps.sh"
. "$root/hosts/web/build.sh"
packages=("${QX_WEB_PACKAGES[@]}" chromium)
command -v npm >/dev/null || packages+=(npm)
qx_install "${packages[@]}"
[ -d "$tests/node_modules/playwright-core" ] || (cd "$tests" && npm ci --no-audit --no-fund --loglevel=error)
qx_web_build "$root" web_page quorvix-headless >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
python3 "$root/bench/replay_hour.py" "$minutes" >"$scratch/hour.txt"
(cd "$scratch" && "$root/build-web-native/hosts/headless/quorvix-headless" --clock 12:00:00 \
  --data-dir "$root/build-web-native/data" --record hour.qxr hour.txt)
QX_WEB_PAGE_DIR=$root/build-web/page QX_CHROMIUM=${QX_CHROMIUM:-/usr/bin/chromium} \
  node "$root/bench/web/replay.mjs" "$scratch/hour.qxr" "$runs"
