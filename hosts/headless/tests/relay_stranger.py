"""A stranger on the relay: an anonymous client speaking raw NATS, with only what tools/relay/relay.conf allows.

    relay_stranger.py PORT SAW

It subscribes to everything it may (every room's subjects and the inboxes), and to each message it sees it
answers with all it can: the message again, the message with a bit flipped, the message sent back to its
sender (a guest's on the subject the guest reads, the host's on the guest's), and on the subject a guest
reads, an unsealed "full" and "leave", a copy of the guest's own message and random bytes; every so often
it floods the room's subjects. It keeps each guest's first message (its sealed hello): a line "replay" on
standard input sends them all again, as to a room of the same code hosted anew, and it writes "replayed N"
once the relay has them. It writes "ready" on standard output once the relay has its subscriptions,
keeps every subject and payload it saw in SAW, and stops when its standard input closes, printing how many
messages it saw and sent.
"""
import os
import random
import select
import socket
import sys

PORT = int(sys.argv[1])
SAW = sys.argv[2]
# Unsealed messages of the game's layout: "full", "leave", and a guest's hello of protocol 1.
FULL = bytes([1, 7])
LEAVE = bytes([1, 6])
HELLO = bytes([1, 1, 2, 1, 10, 20, 30, 5]) + b"build"
FLOOD_EVERY = 200
FLOOD_SIZE = 100

connection = socket.create_connection(("127.0.0.1", PORT))
# No echo: the stranger does not hear what it publishes itself.
connection.sendall(b'CONNECT {"verbose":false,"pedantic":false,"echo":false}\r\n'
                   b"SUB qxroom.> 1\r\nSUB _INBOX.> 2\r\nPING\r\n")
saw = open(SAW, "wb")
random.seed(7)
seen = 0
sent = 0
ready = False
buffer = b""
out = []
# Each guest's subject with the first message seen on it, and replays the relay has yet to confirm.
first_heard = {}
replaying = None
commands = b""


def publish(subject, payload):
    global sent
    out.append(b"PUB %s %d\r\n%s\r\n" % (subject, len(payload), payload))
    sent += 1


def answer(subject, payload):
    parts = subject.split(b".")
    publish(subject, payload)
    if payload:
        flipped = bytearray(payload)
        flipped[random.randrange(len(flipped))] ^= 1 << random.randrange(8)
        publish(subject, bytes(flipped))
    if len(parts) != 4:
        return
    room, side, name = parts[1], parts[2], parts[3]
    if side == b"g":
        first_heard.setdefault(subject, payload)
        # Back to the guest that sent it, and every answer a host could give, unsealed or copied.
        reads = b"qxroom.%s.h.%s" % (room, name)
        for reply in (payload, FULL, LEAVE, os.urandom(len(payload) or 8)):
            publish(reads, reply)
        publish(b"qxroom.%s.g.STRANGER" % room, HELLO)
    else:
        publish(b"qxroom.%s.g.%s" % (room, name), payload)
    if seen % FLOOD_EVERY == 0:
        for _ in range(FLOOD_SIZE):
            publish(b"qxroom.%s.g.%s" % (room, name), os.urandom(64))
            publish(b"qxroom.%s.h.%s" % (room, name), os.urandom(64))


while True:
    readable, _, _ = select.select([connection, sys.stdin], [], [])
    if sys.stdin in readable:
        typed = sys.stdin.buffer.read1(4096)
        if not typed:
            break
        commands += typed
        while b"\n" in commands:
            line, commands = commands.split(b"\n", 1)
            if line.strip() == b"replay":
                for subject, payload in first_heard.items():
                    publish(subject, payload)
                replaying = len(first_heard)
                # The relay's answer to this ping says it has taken them.
                out.append(b"PING\r\n")
    if connection not in readable:
        if out:
            connection.sendall(b"".join(out))
            out.clear()
        continue
    data = connection.recv(65536)
    if not data:
        break
    buffer += data
    while True:
        end = buffer.find(b"\r\n")
        if end < 0:
            break
        line = buffer[:end]
        if line.startswith(b"MSG "):
            fields = line.split(b" ")
            size = int(fields[-1])
            if len(buffer) < end + 2 + size + 2:
                break
            payload = buffer[end + 2:end + 2 + size]
            buffer = buffer[end + 2 + size + 2:]
            seen += 1
            saw.write(fields[1] + b" " + payload + b"\n")
            answer(fields[1], payload)
            continue
        buffer = buffer[end + 2:]
        if line == b"PING":
            out.append(b"PONG\r\n")
        elif line == b"PONG" and not ready:
            ready = True
            print("ready", flush=True)
        elif line == b"PONG" and replaying is not None:
            print("replayed %d" % replaying, flush=True)
            replaying = None
        elif line.startswith(b"-ERR"):
            print(line.decode(errors="replace"), file=sys.stderr, flush=True)
    if out:
        connection.sendall(b"".join(out))
        out.clear()
saw.close()
print("saw %d sent %d" % (seen, sent), flush=True)
