"""Online play on loopback: a pair of runners through a delaying link, and how many rooms of two runners one
relay holds before the games stall.

The relay is nats-server with the project's configuration (tools/relay/relay.conf) on free loopback ports,
its monitoring port open for the message counts. Every runner keeps to real time (--real-time) and writes
its real times (--timing).

Pairs: a host and a guest play a two-player match at speed 0 for a while, each player following the ball in
its turn (the script's follow: a paddle key toward the ball at every frame it is off it), the guest behind a
proxy of the benchmark's own that holds every chunk of bytes a delay each way (0, 50 and 150 give or take 50
ms; order kept). For each: key to own picture, from the real time a key of the steering player is pressed to
the first picture its own side shows after it entered (median and 99 %; the same wait for the next frame as
playing alone, but for the moment after the lead comes, when its keys enter at the horizon it had promised);
key to the other side's picture, the same on the other side; holds per minute of play, each time a side held
program time longer than a frame (41 ms) for the other; and the game's real-time speed, program time over
real time, the slower side's.

Rooms: 1, 2, 4, 8, 16, 24, 32, 48, ... rooms play at once for a while, each side pressing a paddle key every
150 ms or so; for each runner, the real time it held program time for the other side; meanwhile a client of
the benchmark's own times round trips through the relay (a message to itself every 20 ms), and the relay's
message counts and processor time are read. A room stalls when a side held for more than 100 ms at once after
its first second (while the other side's program starts, it holds; where the lead changes hands the former
leader holds about a round trip and two steps of "sent up to", some 50 ms on loopback); a level stalls when more than
half of its rooms do (a room here and there on a busy machine is the machine's), and the growth stops at the
first level that stalls, or at the largest asked for.

Then the same levels on a cluster of three nodes (tools/relay/cluster.conf, joined by routes): each room's host
on one node and its guest on the next, so that every room's messages cross a route; the probe publishes on one
node and reads on the next. Each level says how many players each node held, its processor time and its
messages, with the round trip across the route.
"""
import argparse
import json
import os
import random
import re
import secrets
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CODE_ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"
FRAME_US = 41_000
# A room stalls when a side holds longer than this at once: more than a lead changing hands costs on loopback.
STALL_US = 100_000
# The numbers of rooms tried, in turn, up to the first that stalls.
LEVELS = [1, 2, 4, 8, 16, 24, 32, 48, 64, 96, 128, 192, 256, 384, 512]


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


class Relay:
    """nats-server with the project's configuration, on loopback ports of its own; a node of a cluster when
    given its route port and the others' (cluster.conf)."""

    def __init__(self, workdir, name="relay", route=None, routes=()):
        with open(os.path.join(ROOT, "tools/relay/relay.conf")) as file:
            config = file.read()
        config = config.replace('listen: "0.0.0.0:4223"', f'listen: "127.0.0.1:{free_port()}"')
        path = os.path.join(workdir, f"{name}-relay.conf")
        with open(path, "w") as file:
            file.write(config)
        if route is not None:
            with open(os.path.join(ROOT, "tools/relay/cluster.conf")) as file:
                node = file.read()
            node = node.replace('include "relay.conf"', f'include "{name}-relay.conf"')
            node = node.replace('listen: "0.0.0.0:6222"', f'listen: "127.0.0.1:{route}"')
            node = node.replace("routes: []", "routes: [" + ", ".join(f'"nats://127.0.0.1:{port}"' for port in routes) + "]")
            path = os.path.join(workdir, f"{name}.conf")
            with open(path, "w") as file:
                file.write(node)
        self.port = free_port()
        self.monitor = free_port()
        self.log = open(os.path.join(workdir, f"{name}.log"), "w")
        self.process = subprocess.Popen(
            ["nats-server", "-c", path, "-a", "127.0.0.1", "-p", str(self.port), "-m", str(self.monitor)],
            stdout=self.log, stderr=subprocess.STDOUT)
        for _ in range(500):
            if accepts(self.port) and accepts(self.monitor):
                break
            time.sleep(0.01)
        else:
            sys.exit("the relay did not start: see " + self.log.name)
        self.url = f"nats://127.0.0.1:{self.port}"

    def varz(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.monitor}/varz", timeout=5) as answer:
            return json.load(answer)

    def processor_seconds(self):
        with open(f"/proc/{self.process.pid}/stat") as file:
            fields = file.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.log.close()


def client(relay):
    connection = socket.create_connection(("127.0.0.1", relay.port))
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    reader = connection.makefile("rb")
    reader.readline()  # INFO
    connection.sendall(b'CONNECT {"verbose":false,"pedantic":false}\r\nPING\r\n')
    while reader.readline() != b"PONG\r\n":
        pass
    return connection, reader


class DelayingProxy:
    """A TCP proxy on a free loopback port in front of the relay: each chunk of bytes either way is passed on
    mean_ms give or take jitter_ms after it came, never before the chunk before it."""
    def __init__(self, target_port, mean_ms, jitter_ms, seed=1):
        self.target, self.mean, self.jitter = target_port, mean_ms / 1000, jitter_ms / 1000
        self.random = random.Random(seed)
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.url = f"nats://127.0.0.1:{self.port}"
        threading.Thread(target=self.accept, daemon=True).start()
    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.target))
            for s in (client, server):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            for a, b in ((client, server), (server, client)):
                threading.Thread(target=self.pump, args=(a, b), daemon=True).start()
    def pump(self, source, target):
        held, cv, state = [], threading.Condition(), {"done": False, "last": 0.0}
        def writer():
            while True:
                with cv:
                    while not held and not state["done"]:
                        cv.wait()
                    if not held:
                        break
                    due, data = held.pop(0)
                delay = due - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                try:
                    target.sendall(data)
                except OSError:
                    break
            try:
                target.shutdown(socket.SHUT_WR)
            except OSError:
                pass
        thread = threading.Thread(target=writer, daemon=True)
        thread.start()
        while True:
            try:
                data = source.recv(65536)
            except OSError:
                data = b""
            if not data:
                break
            with cv:
                state["last"] = max(state["last"], time.monotonic() + self.mean + 
                                                 self.random.uniform(-self.jitter, self.jitter))
                held.append((state["last"], data))
                cv.notify()
        with cv:
            state["done"] = True
            cv.notify()


class Probe(threading.Thread):
    """Round trips through the relay while the rooms play: a client of its own publishing to itself every 20 ms;
    on a cluster, one client publishing on a node and another reading on the next."""

    def __init__(self, relay, seconds, reader_relay=None):
        super().__init__()
        self.relay, self.seconds, self.trips = relay, seconds, []
        self.reader_relay = reader_relay

    def run(self):
        connection, reader = client(self.relay)
        publisher = connection
        if self.reader_relay is not None:
            connection, reader = client(self.reader_relay)
        connection.sendall(b"SUB qxroom.probe.p 1\r\nPING\r\n")
        while reader.readline() != b"PONG\r\n":
            pass
        # On a cluster the subscription reaches the other node a moment later: the first trip waits for it.
        while True:
            publisher.sendall(b"PUB qxroom.probe.p 1\r\nx\r\n")
            if select.select([connection], [], [], 0.2)[0]:
                while not reader.readline().startswith(b"MSG"):
                    pass
                reader.readline()
                break
        end = time.monotonic() + self.seconds
        while time.monotonic() < end:
            sent = time.monotonic()
            publisher.sendall(b"PUB qxroom.probe.p 1\r\nx\r\n")
            while not reader.readline().startswith(b"MSG"):
                pass
            reader.readline()
            self.trips.append((time.monotonic() - sent) * 1000)
            time.sleep(0.02)
        publisher.close()
        connection.close()


def room_code():
    letters = "".join(secrets.choice(CODE_ALPHABET) for _ in range(16))
    return "-".join(letters[i:i + 4] for i in range(0, 16, 4))


def script(keys, step_ms, seconds, start=""):
    lines = [start] if start else []
    for i in range(seconds * 1000 // step_ms):
        lines += [f"wait {step_ms}", "key " + keys[i % len(keys)]]
    return "\n".join(lines) + "\n"


class Room:
    """A host and a guest on the relay, each in a folder of its own, playing for seconds of program time."""

    def __init__(self, runner, data, relay, workdir, seconds, guest_relay=None, follow=False):
        self.code = room_code()
        self.sides = {}
        # The keys come at steps that are no multiple of a frame, so that they fall anywhere in one; or each
        # player follows the ball in its turn.
        scripts = {
            "host": script("adad", 137, seconds, "key b\nkey 2\nkey 0 Enter"),
            "guest": script("dada", 151, seconds),
        }
        if follow:
            scripts = {"host": f"key b\nkey 2\nkey 0 Enter\nfollow {seconds * 1000}\n", "guest": f"follow {seconds * 1000}\n"}
        for side in ("host", "guest"):
            folder = os.path.join(workdir, f"{self.code}-{side}")
            os.makedirs(folder)
            with open(os.path.join(folder, "script.txt"), "w") as file:
                file.write(scripts[side])
            role = ["--host", "--room", self.code] if side == "host" else ["--join", self.code]
            url = guest_relay.url if side == "guest" and guest_relay is not None else relay.url
            stderr = open(os.path.join(folder, "stderr.txt"), "w")
            process = subprocess.Popen(
                [runner, "--data-dir", data, *role, "--relay", url, "--real-time", "--timing", "timing.txt",
                 "script.txt"], cwd=folder, stdout=subprocess.DEVNULL, stderr=stderr)
            self.sides[side] = (folder, process, stderr)

    def playing(self):
        return all("playing online" in self.stderr(side) for side in self.sides)

    def stderr(self, side):
        with open(os.path.join(self.sides[side][0], "stderr.txt")) as file:
            return file.read()

    def wait(self):
        for side, (_, process, stderr) in self.sides.items():
            status = process.wait()
            stderr.close()
            if status != 0:
                sys.exit(f"the {side} of room {self.code} ended with status {status}: {self.stderr(side)}")

    def timing(self, side):
        lines = {"press": [], "shown": [], "held": [], "end": None}
        with open(os.path.join(self.sides[side][0], "timing.txt")) as file:
            for line in file:
                fields = line.split()
                if fields[0] == "press":
                    lines["press"].append(int(fields[1]))
                elif fields[0] == "shown":
                    # Real time, the picture's program time, who pressed the key, its stamp.
                    lines["shown"].append((int(fields[1]), int(fields[2]), fields[3], int(fields[4])))
                elif fields[0] == "start":
                    lines["start"] = int(fields[1])
                elif fields[0] == "held":
                    # Real time at the hold's end, program time, how long it held.
                    lines["held"].append((int(fields[2]), int(fields[3])))
                elif fields[0] == "end":
                    lines["end"] = [int(field) for field in fields[1:]]
        return lines

    def delay_ms(self, side):
        found = re.search(r"input delay (\d+) ms", self.stderr(side))
        return int(found.group(1)) if found else None


def percentile(values, share):
    values = sorted(values)
    return values[min(len(values) - 1, int(share * len(values)))]


def pair(runner, data, relay, workdir, mean_ms, jitter_ms, seconds):
    """A host and a guest following the ball, the guest behind a link of mean_ms give or take jitter_ms each way."""
    proxy = DelayingProxy(relay.port, mean_ms, jitter_ms) if mean_ms or jitter_ms else None
    folder = os.path.join(workdir, f"pair-{mean_ms}-{jitter_ms}")
    os.makedirs(folder)
    room = Room(runner, data, relay, folder, seconds, proxy, follow=True)
    room.wait()
    timing = {side: room.timing(side) for side in ("host", "guest")}
    own, other, holds, speeds = [], [], 0, []
    for presser, viewer in (("host", "guest"), ("guest", "host")):
        pressed = timing[presser]["press"]
        if presser == "host":
            # The host's first four keys (B, 2, 0 and Enter into the game) are not play.
            pressed = pressed[4:]
        for where, into in ((presser, own), (viewer, other)):
            shown = [line for line in timing[where]["shown"] if line[2] == presser]
            if presser == "host":
                shown = shown[4:]
            into += [(shown[i][0] - pressed[i]) / 1000 for i in range(min(len(pressed), len(shown)))]
    minutes = 0
    for side in ("host", "guest"):
        end_real, end_program, _, _ = timing[side]["end"]
        holds += sum(1 for _, us in timing[side]["held"] if us > FRAME_US)
        minutes += end_program / 60e6
        speeds.append(end_program / (end_real - timing[side]["start"]))
    link = f"{mean_ms} ms" + (f" +- {jitter_ms}" if jitter_ms else "")
    print(f"  {link:>12}  {percentile(own, 0.5):8.1f}  {percentile(own, 0.99):6.1f}  "
          f"{percentile(other, 0.5):10.1f}  {percentile(other, 0.99):6.1f}  {holds / minutes:11.1f}  "
          f"{min(speeds) * 100:7.1f} %  (input delay: host {room.delay_ms('host')} ms, guest {room.delay_ms('guest')} ms "
          f"at the start)", flush=True)


def pairs(runner, data, relay, workdir, seconds):
    print(f"Pairs of runners through a delaying link (each way, between the guest and the relay), {seconds} s of "
          "play at speed 0, each player following the ball in its turn; key to picture in ms, the steering "
          "player's keys:")
    print("          link  own: median  99 %  other: median  99 %  holds/minute  speed")
    for mean_ms, jitter_ms in ((0, 0), (50, 0), (150, 50)):
        pair(runner, data, relay, workdir, mean_ms, jitter_ms, seconds)


def rooms_level(runner, data, relays, workdir, count, seconds):
    """Rooms on one relay, or on a cluster's nodes: room i's host on node i, its guest on node i + 1."""
    folder = os.path.join(workdir, f"level-{count}-{len(relays)}")
    os.makedirs(folder)
    nodes = len(relays)
    guest_of = (lambda i: relays[(i + 1) % nodes]) if nodes > 1 else (lambda i: None)
    rooms = [Room(runner, data, relays[i % nodes], folder, seconds, guest_of(i)) for i in range(count)]
    deadline = time.monotonic() + 30
    while not all(room.playing() for room in rooms):
        if time.monotonic() > deadline:
            sys.exit(f"{count} rooms: not all playing after 30 s")
        time.sleep(0.05)
    # The messages and the relay's processor time over a stretch while every room plays.
    probe = Probe(relays[0], max(1.0, seconds / 2), relays[1] if nodes > 1 else None)
    before = [relay.varz() for relay in relays]
    cpu_before = [relay.processor_seconds() for relay in relays]
    at_before = time.monotonic()
    probe.start()
    probe.join()
    after = [relay.varz() for relay in relays]
    cpu_after = [relay.processor_seconds() for relay in relays]
    at_after = time.monotonic()
    span = at_after - at_before
    # The probe's own messages are not the rooms' (on a cluster they count on both nodes).
    probed = len(probe.trips) * (2 if nodes > 1 else 1)
    total = lambda key: sum(a[key] - b[key] for a, b in zip(after, before))
    per_node = [{"players": a["connections"], "cpu": (ca - cb) / span * 100, "in": (a["in_msgs"] - b["in_msgs"]) / span}
                for a, b, ca, cb in zip(after, before, cpu_after, cpu_before)]
    for room in rooms:
        room.wait()
    held, longest, behind = [], [], []
    stalled = 0
    for room in rooms:
        room_held, room_longest = 0, 0
        for side in ("host", "guest"):
            timing = room.timing(side)
            end_real, end_program, side_held, _ = timing["end"]
            # The first second holds while the other side's program starts: that is not a stall.
            holds = [us for program, us in timing["held"] if program >= 1_000_000]
            room_held, room_longest = max(room_held, sum(holds)), max([room_longest, *holds])
            # Behind real time for want of the processor, not for the other side.
            behind.append((end_real - timing["start"] - end_program - side_held) / 1000)
        held.append(room_held / 1000)
        longest.append(room_longest / 1000)
        if room_longest > STALL_US:
            stalled += 1
    return {
        "rooms": count,
        "in": (total("in_msgs") - probed) / span,
        "out": (total("out_msgs") - probed) / span,
        "bytes_in": total("in_bytes") / span,
        "cpu": sum(node["cpu"] for node in per_node),
        "nodes": per_node,
        "held_mean": statistics.mean(held),
        "held_max": max(held),
        "longest": max(longest),
        "behind_max": max(behind),
        "stalled": stalled,
        "trip_median": percentile(probe.trips, 0.5),
        "trip_99": percentile(probe.trips, 0.99),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runner", required=True)
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--key-seconds", type=int, default=30)
    parser.add_argument("--room-seconds", type=int, default=10)
    parser.add_argument("--most-rooms", type=int, default=256)
    args = parser.parse_args()
    runner, data = os.path.abspath(args.runner), os.path.abspath(args.data_dir)
    with tempfile.TemporaryDirectory(prefix="qx-online-bench-") as workdir:
        relay = Relay(workdir)
        try:
            pairs(runner, data, relay, workdir, args.key_seconds)
            if args.most_rooms > 0:
                levels(runner, data, [relay], workdir, args)
        finally:
            relay.stop()
        if args.most_rooms == 0:
            return
        routes = [free_port() for _ in range(3)]
        cluster = [Relay(workdir, f"node{i}", routes[i], [port for j, port in enumerate(routes) if j != i])
                   for i in range(3)]
        try:
            levels(runner, data, cluster, workdir, args)
        finally:
            for node in cluster:
                node.stop()


def levels(runner, data, relays, workdir, args):
    where = "one relay" if len(relays) == 1 else (f"a cluster of {len(relays)} nodes (each room's host on one node, "
                                                  "its guest on the next; the trip crosses a route)")
    print(f"\nRooms of two runners at speed 0 on {where}, {args.room_seconds} s of play each level; "
          "a room stalls when a side holds more than 100 ms at once, a level when more than half its rooms do:")
    print("  rooms  msgs/s in  msgs/s out  kB/s in  relay CPU  relay trip median  99 %  "
          "held/room mean  max  longest hold  CPU lag max  stalled" + ("  players, CPU by node" if len(relays) > 1 else ""))
    for count in LEVELS:
        if count > args.most_rooms:
            print(f"  no stalls up to {args.most_rooms} rooms")
            break
        level = rooms_level(runner, data, relays, workdir, count, args.room_seconds)
        nodes = ""
        if len(relays) > 1:
            nodes = "  " + ", ".join(f"{node['players']} {node['cpu']:.0f} %" for node in level["nodes"])
        print(f"  {level['rooms']:5d}  {level['in']:9.0f}  {level['out']:10.0f}  "
              f"{level['bytes_in'] / 1000:7.1f}  {level['cpu']:8.1f} %  {level['trip_median']:14.2f} ms  "
              f"{level['trip_99']:5.2f}  {level['held_mean']:11.1f} ms  "
              f"{level['held_max']:5.1f}  {level['longest']:9.1f} ms  {level['behind_max']:8.1f} ms  "
              f"{level['stalled']:7d}{nodes}", flush=True)
        if level["stalled"] * 2 > count:
            print(f"  stalls start at {count} rooms: {level['stalled']} of them held longer than 100 ms")
            break


main()
