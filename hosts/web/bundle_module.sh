#!/usr/bin/env bash
# Bundles one of the page's modules that are fetched only on use (online/:
# the relay client and the QR code; video/: the WebM muxer) into one minified
# file, OUT, with esbuild: FOLDER/FOLDER.js and its npm packages, installed
# first as FOLDER/package-lock.json pins them when those installed differ.
#   hosts/web/bundle_module.sh FOLDER OUT
set -euo pipefail
module=$1
out=$2
cd "$(dirname "$0")/$module"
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
exec node_modules/.bin/esbuild "$module.js" --bundle --minify --format=esm --target=es2020 \
  --legal-comments=none --log-level=warning --outfile="$out"
