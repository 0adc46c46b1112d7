#!/usr/bin/env bash
# Installs what is missing, builds the web page into build-web/page/ and serves it
# on http://localhost:8000 (Ctrl+C stops the server).
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
. hosts/web/build.sh
qx_install "${QX_WEB_PACKAGES[@]}"
qx_web_build "$PWD"
echo "The game is at http://localhost:8000/"
exec python3 -m http.server 8000 --bind 127.0.0.1 --directory build-web/page
