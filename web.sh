#!/usr/bin/env bash
# Installs what is missing, builds the web page into build-web/page/ and serves it
# on http://localhost:8000 as a real host would, gzip and cache headers included
# (hosts/web/serve.py; Ctrl+C stops the server).
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
. hosts/web/build.sh
qx_install "${QX_WEB_PACKAGES[@]}"
qx_web_build "$PWD"
echo "The game is at http://localhost:8000/"
exec python3 hosts/web/serve.py --bind 127.0.0.1 --port 8000 build-web/page
