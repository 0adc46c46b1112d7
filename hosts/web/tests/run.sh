#!/usr/bin/env bash
# The web page's tests: installs what they need (emscripten, chromium,
# playwright-core), builds the page and the headless runner natively and with
# Emscripten, then runs the page in chromium and compares the two runners.
# Exits non-zero on any failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
. "$root/tools/deps.sh"
. "$root/hosts/web/build.sh"

packages=("${QX_WEB_PACKAGES[@]}" chromium)
command -v npm >/dev/null || packages+=(npm)
qx_install "${packages[@]}"
# playwright-core as the lock file pins it; it drives the system's chromium and downloads no browser.
wanted=$(cd "$here" && node -p "require('./package-lock.json').packages['node_modules/playwright-core'].version")
installed=$(cd "$here" && node -p "require('./node_modules/playwright-core/package.json').version" 2>/dev/null || true)
if [ "$wanted" != "$installed" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi

qx_web_build "$root" web_page quorvix-headless

export QX_WEB_PAGE_DIR=$root/build-web/page
export QX_FONT_TABLE=$root/build-web/generated/font_glyphs.cpp
export QX_HEADLESS_NATIVE=$root/build-web-native/hosts/headless/quorvix-headless
export QX_HEADLESS_WEB=$root/build-web/hosts/headless/quorvix-headless.js
export QX_DATA_DIR=$root/build-web-native/data
export QX_SCRIPTS_DIR=$here/scripts
export QX_CHROMIUM=${QX_CHROMIUM:-/usr/bin/chromium}
cd "$here"
node --test page.test.mjs devices.test.mjs equivalence.test.mjs replays.test.mjs
