#!/usr/bin/env bash
# Installs what is missing, builds the web page into build-web/page/ and serves it
# on http://localhost:8000 as a real host would, gzip and cache headers included
# (hosts/web/serve.py; Ctrl+C stops the server). With --lan it is served on every
# address of this machine, for the phones and computers of the local network
# (a host's "Play online" link then names one of those addresses).
#   ./web.sh [--lan]
set -euo pipefail
cd "$(dirname "$0")"
bind=127.0.0.1
case "${1:-}" in
  "") ;;
  --lan) bind=0.0.0.0 ;;
  *) echo "usage: ./web.sh [--lan]" >&2; exit 2 ;;
esac
. tools/deps.sh
. hosts/web/build.sh
qx_install "${QX_WEB_PACKAGES[@]}"
qx_web_build "$PWD"
echo "The game is at http://localhost:8000/"
if [ "$bind" = 0.0.0.0 ]; then
  for address in $(hostname -I 2>/dev/null || true); do
    case "$address" in *:*) continue ;; esac
    echo "  and for the local network at http://$address:8000/"
  done
fi
exec python3 hosts/web/serve.py --bind "$bind" --port 8000 build-web/page
