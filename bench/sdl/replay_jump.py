#!/usr/bin/env python3
"""The window's jumps in a long replay under Xvfb, timed by the wall clock from the key (or the click on the seek
bar) to the window's title showing the moment it went to. A benchmark, not a test: it fails only when it cannot run.

replay_jump.py --quorvix PATH --replay FILE --title FILE [--runs 5]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support", "x11"))
from xvfb import XvfbError, start_xvfb, stop_xvfb  # noqa: E402


def xdotool(env, *arguments):
    return subprocess.run(["xdotool", *arguments], env=env, capture_output=True, text=True, timeout=20).stdout.strip()


def title(env, window):
    return xdotool(env, "getwindowname", window)


def seconds(text):
    """The moment a replay's title shows ("replay 1x 59:50 / 60:00 (paused)"), or -1."""
    found = re.search(r"replay \S+ (\d+):(\d\d) /", text)
    return int(found.group(1)) * 60 + int(found.group(2)) if found else -1


def until(env, window, check, limit=20):
    """Polls the title until check(title) holds; the wall time it took."""
    start = time.monotonic()
    seen = []
    while time.monotonic() - start < limit:
        shown = title(env, window)
        if not seen or seen[-1] != shown:
            seen.append(shown)
        if check(shown):
            return time.monotonic() - start
    sys.exit("bench: the title did not get there: %r" % seen[-6:])


def median(values):
    return sorted(values)[len(values) // 2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quorvix", required=True)
    parser.add_argument("--replay", required=True)
    parser.add_argument("--title", required=True)
    parser.add_argument("--runs", type=int, default=5)
    arguments = parser.parse_args()
    if shutil.which("Xvfb") is None or shutil.which("xdotool") is None:
        sys.exit("bench: Xvfb and xdotool are needed")
    try:
        server, display = start_xvfb()
    except XvfbError as error:
        sys.exit("bench: %s" % error)
    work = tempfile.mkdtemp(prefix="quorvix-replay-bench-")
    program = None
    try:
        shutil.copy(arguments.title, os.path.join(work, "qxtitle.arr"))
        home = os.path.join(work, "home")
        os.mkdir(home)
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", HOME=home)
        started = time.monotonic()
        program = subprocess.Popen([arguments.quorvix, "--replay", arguments.replay], cwd=work, env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = ""
        while not window:
            window = xdotool(env, "search", "--name", "^Quorvix").split("\n")[0]
            if program.poll() is not None:
                sys.exit("bench: the window ended early")
        until(env, window, lambda shown: seconds(shown) >= 0, 30)
        opened = time.monotonic() - started
        length = int(re.search(r"/ (\d+):(\d\d)", title(env, window)).group(1)) * 60 + \
            int(re.search(r"/ (\d+):(\d\d)", title(env, window)).group(2))
        xdotool(env, "key", "space")
        until(env, window, lambda shown: shown.endswith("(paused)"))
        print("a replay of %d:%02d: open, read through and shown from its start in %.2f s" %
              (length // 60, length % 60, opened))
        backs, starts = [], []
        for _ in range(arguments.runs):
            # To its last minute by the seek bar's right end, then 10 s back.
            xdotool(env, "key", "End")
            geometry = xdotool(env, "getwindowgeometry", "--shell", window)
            width = int(re.search(r"WIDTH=(\d+)", geometry).group(1))
            height = int(re.search(r"HEIGHT=(\d+)", geometry).group(1))
            box_h, box_w = (height, height * 4 // 3) if width * 3 > height * 4 else (width * 3 // 4, width)
            left, top = (width - box_w) // 2, (height - box_h) // 2
            bar_h = max(8, box_h // 24)
            bar_x, bar_w = left + box_w // 32, box_w - 2 * (box_w // 32)
            bar_y = top + box_h - 2 * bar_h
            xdotool(env, "mousemove", "--window", window, str(bar_x + bar_w - 2), str(bar_y + bar_h // 2))
            xdotool(env, "click", "1")
            until(env, window, lambda shown: seconds(shown) >= length - 30 and shown.endswith("(paused)"))
            at = seconds(title(env, window))
            xdotool(env, "key", "Left")
            backs.append(until(env, window, lambda shown: abs(seconds(shown) - (at - 10)) <= 1 and shown.endswith("(paused)")))
            landed = seconds(title(env, window))
            xdotool(env, "mousemove", "--window", window, str(bar_x + 1), str(bar_y + bar_h // 2))
            xdotool(env, "click", "1")
            early = length / bar_w
            starts.append(until(env, window, lambda shown: abs(seconds(shown) - early) <= 1.5 and shown.endswith("(paused)")))
            print("    from %d:%02d back to %d:%02d in %.3f s, then to %d:%02d in %.3f s" %
                  (at // 60, at % 60, landed // 60, landed % 60, backs[-1], seconds(title(env, window)) // 60,
                   seconds(title(env, window)) % 60, starts[-1]))
        print("  10 s back from its last minute: %.3f s (the median of %d)" % (median(backs), len(backs)))
        print("  back to its first seconds:      %.3f s" % median(starts))
    finally:
        if program is not None and program.poll() is None:
            program.terminate()
            program.wait(timeout=10)
        stop_xvfb(server)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
