"""An X server of its own for the tests that show a window (the window's, the package's, Wine's) and the benchmark."""

import os
import select
import subprocess
import time


class XvfbError(Exception):
    pass


def start_xvfb():
    """Xvfb on a display it chooses itself (-displayfd), so parallel runs never collide.

    Returns the server's process and its display name; raises XvfbError when it does not start.
    """
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 15
    while not number.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([read_end], [], [], left)[0]:
            server.kill()
            raise XvfbError("Xvfb did not start")
        chunk = os.read(read_end, 16)
        if not chunk:
            server.kill()
            raise XvfbError("Xvfb ended at start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def stop_xvfb(server):
    """End the server, killing it if it does not end within 5 s."""
    server.terminate()
    try:
        server.wait(timeout=5)
    except subprocess.TimeoutExpired:
        server.kill()
