#!/usr/bin/env bash
# Bundles the page's video module (video.js with the WebM muxer) into one
# minified file, OUT, with esbuild; the npm packages first, as
# package-lock.json pins them, when those installed differ.
#   hosts/web/video/bundle.sh OUT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
installed() {
  node -e "
    const lock = require('./package-lock.json').packages;
    for (const name of Object.keys(lock)) {
      if (!name) continue;
      const wanted = lock[name].version;
      let got = null;
      try { got = require('./' + name + '/package.json').version; } catch (error) {}
      if (got !== wanted && !lock[name].optional) process.exit(1);
    }" 2>/dev/null
}
if ! installed; then
  npm ci --no-audit --no-fund --loglevel=error >&2
fi
exec node_modules/.bin/esbuild video.js --bundle --minify --format=esm --target=es2020 \
  --legal-comments=none --log-level=warning --outfile="$1"
