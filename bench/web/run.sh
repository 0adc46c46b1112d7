#!/usr/bin/env bash
# The page's benchmark: its size as a first visit fetches it (and the online
# module's), and the processor time of the browser's renderer that runs the
# page, in 10 s while the menu's prompt waits and in 10 s of two-player play at
# speed 0, in headless chromium.
#
#   bench/web/run.sh [SECONDS]      (default 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tests=$root/hosts/web/tests
. "$root/tools/deps.sh"
. "$root/hosts/web/build.sh"
packages=("${QX_WEB_PACKAGES[@]}" chromium)
command -v npm >/dev/null || packages+=(npm)
qx_install "${packages[@]}"
[ -d "$tests/node_modules/playwright-core" ] || (cd "$tests" && npm ci --no-audit --no-fund --loglevel=error)
qx_web_build "$root" web_page >/dev/null
QX_WEB_PAGE_DIR=$root/build-web/page QX_CHROMIUM=${QX_CHROMIUM:-/usr/bin/chromium} \
  exec node "$root/bench/web/bench.mjs" "${1:-10}"
