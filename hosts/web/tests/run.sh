#!/usr/bin/env bash
# The web page's tests: installs what they need (emscripten, chromium,
# playwright-core, axe-core, nats-server for the online games' relay, Xvfb and
# xdotool for the window that joins a page's room), builds the page and the
# headless runner natively and with Emscripten and the window natively, checks
# the page's size, then runs the page in chromium and compares the two runners.
# Exits non-zero on any failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
. "$root/tools/deps.sh"
. "$root/hosts/web/build.sh"

packages=("${QX_WEB_PACKAGES[@]}" "${QX_RELAY_PACKAGES[@]}" chromium libsdl2-dev libcli11-dev xvfb xdotool xauth)
command -v npm >/dev/null || packages+=(npm)
qx_install "${packages[@]}"
# playwright-core and axe-core as the lock file pins them; playwright-core drives the system's
# chromium and downloads no browser, axe-core checks the page's accessibility.
for module in playwright-core axe-core; do
  wanted=$(cd "$here" && node -p "require('./package-lock.json').packages['node_modules/$module'].version")
  installed=$(cd "$here" && node -p "require('./node_modules/$module/package.json').version" 2>/dev/null || true)
  if [ "$wanted" != "$installed" ]; then
    (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
    break
  fi
done

qx_web_build "$root" web_page quorvix-headless
# The window, in the same native build as the runner: online.test.mjs has it join a page's room.
if ! grep -q '^QX_BUILD_SDL:BOOL=ON$' "$root/build-web-native/CMakeCache.txt"; then
  cmake -S "$root" -B "$root/build-web-native" -DQX_BUILD_SDL=ON >/dev/null
fi
cmake --build "$root/build-web-native" --target quorvix

export QX_WEB_PAGE_DIR=$root/build-web/page
export QX_FONT_TABLE=$root/build-web/generated/font_glyphs.cpp
export QX_HEADLESS_NATIVE=$root/build-web-native/hosts/headless/quorvix-headless
export QX_WINDOW_NATIVE=$root/build-web-native/hosts/sdl/quorvix
export QX_HEADLESS_WEB=$root/build-web/hosts/headless/quorvix-headless.js
export QX_DATA_DIR=$root/build-web-native/data
export QX_SCRIPTS_DIR=$here/scripts
export QX_CHROMIUM=${QX_CHROMIUM:-/usr/bin/chromium}
export QX_PAGE_SOURCE_DIR=$root/hosts/web
cd "$here"
node --test size.test.mjs page.test.mjs devices.test.mjs hosting.test.mjs equivalence.test.mjs replays.test.mjs \
  access.test.mjs
# Online play runs two pages at once (and a runner): on its own, so that it
# does not take the processor from the others.
node --test online.test.mjs
