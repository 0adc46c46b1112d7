#!/usr/bin/env python3
"""End-to-end test of the window's replays in a real X server (Xvfb), keys typed with xdotool.

With --scenario record the window, with older replays in its folder and
replays_kept = 3 in its settings, plays a two-player game (B, 2, Enter, paddle
keys, F10, F1 for the options), takes F12's picture while the options wait and
ends by F8. Reaching play must make one new replay and leave the newest three
of those not kept and every kept one; F10 must say so and mark it kept. The
replay must play in the runner (quorvix-headless --replay) with every check
matching, and the runner's screen at the end must be F12's picture, pixel for
pixel.

replay_e2e_test.py --quorvix PATH --headless PATH --title FILE --scenario record
Exit status 0 passed, 1 failed, 77 skipped (no Xvfb or xdotool).
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support", "x11"))
from xvfb import XvfbError, start_xvfb, stop_xvfb  # noqa: E402
from xwindow import PALETTE, Failure, find_window, read_png, wait_for, xdotool  # noqa: E402

SKIP = 77


def replays_in(home):
    return sorted(glob.glob(os.path.join(home, ".local", "share", "quorvix", "replays", "*.qxr")))


def start_window(arguments, env, work, *options):
    stderr_path = os.path.join(work, "stderr.txt")
    with open(stderr_path, "w") as stderr_file:
        program = subprocess.Popen([arguments.quorvix, *options], cwd=work, env=env, stdout=subprocess.DEVNULL,
                                   stderr=stderr_file)
    window = find_window(env, program)
    xdotool(env, "windowfocus", "--sync", window, check=False)
    return program, stderr_path


def keys(env, *names, gap=0.3):
    for name in names:
        xdotool(env, "key", "--clearmodifiers", name)
        time.sleep(gap)


def colour_numbers(png):
    width, height, rows = read_png(png)
    if (width, height) != (320, 200):
        raise Failure("F12's picture is %d x %d, expected the 320 x 200 screen" % (width, height))
    numbers = {rgb: number for number, rgb in PALETTE.items()}
    try:
        return bytes(numbers[rgb] for row in rows for rgb in row)
    except KeyError as missing:
        raise Failure("F12's picture has a colour outside the palette: %s" % (missing,))


OLD_REPLAYS = ["quorvix-2026-01-0%d-120000.qxr" % day for day in range(1, 5)] + ["quorvix-2025-06-01-080000-kept.qxr"]


def record(arguments, env, work, home):
    # Older replays, one kept for ever, and a folder that keeps three.
    folder = os.path.join(home, ".local", "share", "quorvix", "replays")
    os.makedirs(folder)
    for name in OLD_REPLAYS:
        with open(os.path.join(folder, name), "w") as file:
            file.write("quorvix replay 1\n")
    os.makedirs(os.path.join(home, ".config", "quorvix"))
    with open(os.path.join(home, ".config", "quorvix", "quorvix.ini"), "w") as file:
        file.write("replays_kept = 3\n")
    program, stderr_path = start_window(arguments, env, work)
    time.sleep(0.5)
    keys(env, "b", "2")
    if replays_in(home) != [os.path.join(folder, name) for name in sorted(OLD_REPLAYS)]:
        raise Failure("before play the replays folder changed: %s" % replays_in(home))
    keys(env, "Return")
    new = lambda: [path for path in replays_in(home) if os.path.basename(path) not in OLD_REPLAYS]  # noqa: E731
    wait_for(lambda: new(), 3)
    if len(new()) != 1:
        raise Failure("reaching play made %d replays, expected 1: %s" % (len(new()), replays_in(home)))
    left = sorted(os.path.basename(path) for path in replays_in(home))
    expected = sorted(OLD_REPLAYS[2:] + [os.path.basename(new()[0])])
    if left != expected:
        raise Failure("with replays_kept = 3 the folder holds %s, expected %s" % (left, expected))
    # F10: the title says so, and the replay is kept for ever under its new name.
    keys(env, "F10")
    if not wait_for(lambda: "this replay is kept for ever" in open(stderr_path).read(), 3):
        raise Failure("F10 gave no notice: %r" % open(stderr_path).read())
    if not new()[0].endswith("-kept.qxr"):
        raise Failure("F10 did not mark the replay as kept: %s" % new())
    print("play made one replay, the folder kept the newest three and the kept one; F10 marked it kept")
    # Both paddles moved, then F1's options wait for a speed: the screen stands still.
    keys(env, "a", "a", "w", "l", "i", "i", "d", gap=0.15)
    time.sleep(1.5)
    keys(env, "F1", gap=1.0)
    xdotool(env, "key", "F12")
    png = os.path.join(work, "quorvix-1.png")
    if not wait_for(lambda: os.path.isfile(png) and os.path.getsize(png) > 0, 5):
        raise Failure("F12 wrote no picture")
    time.sleep(0.3)
    xdotool(env, "key", "F8")
    try:
        status = program.wait(timeout=5)
    except subprocess.TimeoutExpired:
        raise Failure("quorvix did not end within 5 s of F8")
    if status != 0:
        raise Failure("quorvix ended with status %d, expected 0: %s" % (status, open(stderr_path).read()))
    replay = new()[0]
    with open(replay) as file:
        lines = file.read().splitlines()
    if lines[0] != "quorvix replay 1" or "host window" not in lines or not lines[-1].startswith("end "):
        raise Failure("the window's replay is not whole: %r ... %r" % (lines[:6], lines[-1:]))
    dump = os.path.join(work, "end.dump")
    result = subprocess.run([arguments.headless, "--replay", replay, "--end-dump", dump], cwd=work,
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise Failure("the runner played the window's replay with status %d: %s" % (result.returncode, result.stderr))
    with open(dump, "rb") as file:
        screen = file.read()
    if screen != colour_numbers(png):
        raise Failure("the runner's screen at the replay's end is not F12's picture")
    checks = sum(1 for line in lines if line.startswith("check "))
    print("the window's replay (%d lines, %d checks) plays in the runner with every check matching,"
          " and ends on F12's picture" % (len(lines), checks))
    return 0


def run(arguments):
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed (./test.sh installs it)" % tool)
            return SKIP
    try:
        server, display = start_xvfb()
    except XvfbError as error:
        raise Failure(str(error))
    work = tempfile.mkdtemp(prefix="quorvix-replay-e2e-")
    try:
        shutil.copy(arguments.title, os.path.join(work, "qxtitle.arr"))
        home = os.path.join(work, "home")
        os.mkdir(home)
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", HOME=home)
        for name in ("WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            env.pop(name, None)
        return {"record": record}[arguments.scenario](arguments, env, work, home)
    finally:
        stop_xvfb(server)
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quorvix", required=True)
    parser.add_argument("--headless", required=True)
    parser.add_argument("--title", required=True)
    parser.add_argument("--scenario", choices=("record",), default="record")
    arguments = parser.parse_args()
    for name in ("quorvix", "headless", "title"):
        setattr(arguments, name, os.path.abspath(getattr(arguments, name)))
    try:
        return run(arguments)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1


if __name__ == "__main__":
    sys.exit(main())
