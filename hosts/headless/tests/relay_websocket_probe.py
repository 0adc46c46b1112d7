"""Speak NATS's text protocol to the relay over its WebSocket listener, as a page's client does.

Reads the lines to send from standard input, sends them after the server's INFO, and writes to standard
output what the server answers up to its PONG (or until it closes the connection). Uses Debian's
python3-websockets; exits 77 when that is not installed.
"""
import asyncio
import sys

try:
    import websockets
except ImportError:
    sys.exit(77)


async def probe(url, lines):
    answer = b""
    async with websockets.connect(url) as socket:
        await asyncio.wait_for(socket.recv(), 5)  # INFO
        await socket.send(lines)
        try:
            while b"PONG\r\n" not in answer:
                message = await asyncio.wait_for(socket.recv(), 5)
                answer += message if isinstance(message, bytes) else message.encode()
        except websockets.ConnectionClosed:
            pass
    return answer


sys.stdout.buffer.write(asyncio.run(probe(sys.argv[1], sys.stdin.buffer.read())))
