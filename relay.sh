#!/usr/bin/env bash
# Start the relay of online games on this machine: Debian's nats-server with
# the project's configuration (tools/relay/relay.conf), TCP for windows and the
# runner, WebSocket for pages, behind Debian's nginx (tools/relay/front.conf),
# which holds each address to a few connections and each connection to a
# message rate, so that one client cannot fill the relay. With --cluster N,
# N nodes joined by routes (tools/relay/cluster.conf), each on ports of its
# own. Prints the addresses to give the players and runs until stopped (Ctrl-C).
#   ./relay.sh [--port N] [--ws-port N] [--cluster N] [--per-address N]
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
qx_install "${QX_RELAY_PACKAGES[@]}"

port=4222
ws_port=4223
nodes=1
per_address=16
usage() { echo "usage: ./relay.sh [--port N] [--ws-port N] [--cluster N] [--per-address N]" >&2; exit 2; }
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
    --port) port="$2" ;;
    --ws-port) ws_port="$2" ;;
    --cluster) nodes="$2" ;;
    --per-address) per_address="$2" ;;
    *) usage ;;
  esac
  shift 2
done
[[ "$nodes" =~ ^[1-9][0-9]?$ && "$per_address" =~ ^[1-9][0-9]*$ ]] || usage

scratch=$(mktemp -d)
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap stop EXIT
trap 'exit 0' INT TERM HUP

# Node i (from 0) listens where the players come on its public ports plus 2i (TCP) and 2i (WebSocket); the
# server itself is on loopback ports of its own, behind the front; the routes on 6222 plus i.
front_servers=
for ((i = 0; i < nodes; i++)); do
  routes=
  for ((j = 0; j < nodes; j++)); do
    [ "$j" -eq "$i" ] || routes="$routes${routes:+, }\"nats://127.0.0.1:$((6222 + j))\""
  done
  node="$scratch/node$i"
  mkdir -p "$node"
  inner_port=$((port + 2 * i + 10000))
  inner_ws=$((ws_port + 2 * i + 10000))
  sed -e "s/listen: \"0.0.0.0:4223\"/listen: \"127.0.0.1:$inner_ws\"/" -e "s/^listen: 0.0.0.0:4222/listen: 127.0.0.1:$inner_port/" \
    tools/relay/relay.conf > "$node/relay.conf"
  if [ "$nodes" -gt 1 ]; then
    sed -e "s/listen: \"0.0.0.0:6222\"/listen: \"127.0.0.1:$((6222 + i))\"/" -e "s|routes: \[\]|routes: [$routes]|" \
      tools/relay/cluster.conf > "$node/node.conf"
  else
    cp "$node/relay.conf" "$node/node.conf"
  fi
  nats-server -c "$node/node.conf" -t > /dev/null
  front_servers="$front_servers
  server { listen $((port + 2 * i)); proxy_pass 127.0.0.1:$inner_port; }
  server { listen $((ws_port + 2 * i)); proxy_pass 127.0.0.1:$inner_ws; }"
done
sed -e "s|@SCRATCH@|$scratch|g" -e "s|@PER_ADDRESS@|$per_address|" tools/relay/front.conf > "$scratch/front.conf"
printf '%s\n}\n' "$front_servers" >> "$scratch/front.conf"
nginx -e stderr -t -q -p "$scratch" -c "$scratch/front.conf"

addresses=$(hostname -I 2>/dev/null || true)
[ -n "$addresses" ] || addresses=127.0.0.1
echo "Quorvix relay on this machine ($nodes node(s), $per_address connections an address):"
for address in $addresses; do
  case "$address" in *:*) continue ;; esac
  tcp=
  ws=
  for ((i = 0; i < nodes; i++)); do
    tcp="$tcp${tcp:+,}nats://$address:$((port + 2 * i))"
    ws="$ws${ws:+,}ws://$address:$((ws_port + 2 * i))"
  done
  echo "  window, runner: --relay $tcp"
  echo "  page:           $ws"
done
for ((i = 0; i < nodes; i++)); do
  nats-server -c "$scratch/node$i/node.conf" &
  pids+=($!)
done
nginx -e stderr -p "$scratch" -c "$scratch/front.conf" &
pids+=($!)
wait -n "${pids[@]}"
