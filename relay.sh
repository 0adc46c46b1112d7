#!/usr/bin/env bash
# Start the relay of online games on this machine for a local network: Debian's
# nats-server with the project's configuration (tools/relay/relay.conf), TCP
# for windows and the runner, WebSocket for pages. Prints the addresses to give
# the players and runs until stopped (Ctrl-C).
#   ./relay.sh [--port N] [--ws-port N]
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
qx_install "${QX_RELAY_PACKAGES[@]}"

port=4222
ws_port=4223
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port="$2"; shift 2 ;;
    --ws-port) ws_port="$2"; shift 2 ;;
    *) echo "usage: ./relay.sh [--port N] [--ws-port N]" >&2; exit 2 ;;
  esac
done

config=$(mktemp --suffix=.conf)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -f "$config"' EXIT
trap 'exit 0' INT TERM HUP
sed -e "s/listen: \"0.0.0.0:4223\"/listen: \"0.0.0.0:$ws_port\"/" tools/relay/relay.conf > "$config"
nats-server -c "$config" -p "$port" -t > /dev/null

addresses=$(hostname -I 2>/dev/null || true)
[ -n "$addresses" ] || addresses=127.0.0.1
echo "Quorvix relay on this machine:"
for address in $addresses; do
  case "$address" in *:*) continue ;; esac
  echo "  window, runner: --relay nats://$address:$port"
  echo "  page:           ws://$address:$ws_port"
done
nats-server -c "$config" -p "$port" &
server=$!
wait "$server"
