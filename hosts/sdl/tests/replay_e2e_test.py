#!/usr/bin/env python3
"""End-to-end test of the window's replays in a real X server (Xvfb), keys typed with xdotool.

With --scenario record the window, with older replays in its folder and
replays_kept = 3 in its settings, plays a two-player game (B, 2, Enter, paddle
keys, F10, a SIGPIPE that must end nothing, F1 for the options), takes F12's
picture while the options wait and ends by F8. Reaching play must make one new replay and leave the newest three
of those not kept and every kept one; F10 must say so and mark it kept. The
replay must play in the runner (quorvix-headless --replay) with every check
matching, and the runner's screen at the end must be F12's picture, pixel for
pixel.

With --scenario watch the runner records a game of about 18 s (ended by F8)
and the window watches it: at 16x (four presses of +) it must reach its end well
within the time and hold it (the window stays open on the last picture, the
title giving the end's time and the keys to go back), and Esc there ends with
status 0 (every check and the end matched); paused, its title
must say so and stand still, and in full screen the line is drawn over the
picture; after jumps on, back (the program run again from
its start) and to the start it must still end with status 0; Right past the end
holds the end, and Home there plays it again. The same file with
one key moved must stop at the next check with a notice and end with status 3;
a file of another format version is refused with its line and status 2.

With --scenario full-disk (as root, on a small tmpfs filled to its last byte)
reaching play must show "This game is not being recorded: disk full", say why
in the warnings, leave no replay and play on.

With --scenario list the window's list of kept replays (--replays, or F6 at the menu) shows them newest
first, with each one's players, score and length, and watches the one chosen with Enter (a clip, from
its show time).

With --scenario clips F7 while watching and while playing saves a clip that the runner plays with every
check matching into the pictures folder, and its video beside it.

replay_e2e_test.py --quorvix PATH --headless PATH --title FILE --xgrab PATH --scenario record|watch|full-disk|jumps|list|clips
Exit status 0 passed, 1 failed, 77 skipped (no Xvfb or xdotool).
"""

import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support", "x11"))
from end_to_end import main  # noqa: E402
from xvfb import XvfbError, start_xvfb, stop_xvfb  # noqa: E402
from xwindow import PALETTE, Failure, find_window, grab, read_png, wait_for, xdotool  # noqa: E402

SKIP = 77


def replays_in(home):
    return sorted(glob.glob(os.path.join(home, ".local", "share", "quorvix", "replays", "*.qxr")))


def start_window(arguments, env, work, *options):
    stderr_path = os.path.join(work, "stderr.txt")
    with open(stderr_path, "w") as stderr_file:
        program = subprocess.Popen([arguments.quorvix, *options], cwd=work, env=env, stdout=subprocess.DEVNULL,
                                   stderr=stderr_file)
    window = find_window(env, program, name="^Quorvix")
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
    if not wait_for(lambda: title_of(env).startswith("Quorvix"), 30):
        raise Failure("the window did not start: %r" % title_of(env))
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
    # SIGPIPE (a reader of its output gone) ends nothing: the game and its recording go on to F8's end.
    program.send_signal(signal.SIGPIPE)
    # Both paddles moved, then F1's options wait for a speed: the screen stands still.
    keys(env, "a", "a", "w", "l", "i", "i", "d", gap=0.15)
    time.sleep(1.5)
    keys(env, "F1", gap=1.0)
    xdotool(env, "key", "F12")
    png = os.path.join(env["HOME"], "Pictures", "quorvix-1.png")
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
    if lines[0] != "quorvix replay 2" or "host window" not in lines or not lines[-1].startswith("end "):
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


def full_disk(arguments, env, work, home):
    """Play reached on a full disk: the notice on the picture (and in the title) and the warnings, no file left."""
    folder = os.path.join(home, ".local", "share", "quorvix", "replays")
    os.makedirs(folder)
    if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                                           capture_output=True).returncode != 0:
        print("skipped: mounting a small tmpfs needs root and a system that lets it")
        return SKIP
    try:
        filler = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
        for size in (4096, 1):
            try:
                while os.write(filler, b"x" * size) > 0:
                    pass
            except OSError:
                pass
        os.close(filler)
        program, stderr_path = start_window(arguments, env, work)
        keys(env, "b", "2", "Return")
        notice = "This game is not being recorded: disk full"
        if not wait_for(lambda: notice in title_of(env), 5):
            raise Failure("no notice of the full disk in the title: %r" % title_of(env))
        if "No space left on device" not in open(stderr_path).read():
            raise Failure("the warnings do not say the disk is full: %r" % open(stderr_path).read())
        if replays_in(home):
            raise Failure("a full disk left a replay: %s" % replays_in(home))
        xdotool(env, "key", "F8")
        try:
            status = program.wait(timeout=5)
        except subprocess.TimeoutExpired:
            raise Failure("quorvix did not end within 5 s of F8")
        if status != 0:
            raise Failure("quorvix ended with status %d on a full disk: %s" % (status, open(stderr_path).read()))
        print("play on a full disk: the notice shown and said, no replay left, the game played on")
        return 0
    finally:
        subprocess.run(["umount", folder], capture_output=True)


def runner_replay(arguments, work):
    """A two-player game of about 20 s recorded by the runner, ended by F8."""
    script = "key b\nkey 2\nkey Enter\n"
    for i in range(60):
        script += "wait %d\nkey %s\n" % (1000 if i % 20 == 19 else 150, "adlj"[i % 4])
    script += "key F1\nwait 300\nkey 7 Enter\nwait 300\nkey n\nwait 6000\nkey F8\n"
    with open(os.path.join(work, "game.txt"), "w") as file:
        file.write(script)
    replay = os.path.join(work, "runner.qxr")
    subprocess.run([arguments.headless, "--record", replay, "game.txt"], cwd=work, check=True, timeout=60)
    return replay


def held_at_end(env, program, stderr_path, seconds):
    """Waits for the window to hold the replay's end (still open, its title saying so), then Esc closes it;
    its status and stderr."""
    if not wait_for(lambda: program.poll() is not None or "End of the replay" in title_of(env), seconds):
        program.kill()
        program.wait()
        raise Failure("the window did not reach the replay's end within %d s: %s" % (seconds, open(stderr_path).read()))
    if program.poll() is not None:
        raise Failure("the window closed at the replay's end (status %d) instead of holding it: %s" %
                      (program.returncode, open(stderr_path).read()))
    held = title_of(env)
    # Held: the title stands still, and the end's picture stays up.
    time.sleep(0.5)
    if program.poll() is not None or title_of(env) != held:
        raise Failure("the end was not held: %r, then %r" % (held, title_of(env) if program.poll() is None else None))
    xdotool(env, "key", "--clearmodifiers", "Escape")
    try:
        status = program.wait(timeout=10)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()
        raise Failure("Esc did not close the window at the replay's end")
    return status, open(stderr_path).read(), held


def watch_to_end(arguments, env, work, replay, *steps, seconds=20):
    """Watch replay in the window, typing steps (key names, or a number of seconds to wait), to its held end,
    closed there by Esc; its status, stderr and the title at the end."""
    program, stderr_path = start_window(arguments, env, work, "--replay", replay)
    for step in steps:
        if isinstance(step, (int, float)):
            time.sleep(step)
        else:
            xdotool(env, "key", "--clearmodifiers", step)
            time.sleep(0.1)
    return held_at_end(env, program, stderr_path, seconds)


def title_of(env):
    window = xdotool(env, "search", "--name", "^Quorvix").split()[0]
    return xdotool(env, "getwindowname", window).strip()


def replay_seconds(env):
    """The whole seconds of program time the title's replay line shows ("replay 1x 00:03 / ..."), else -1."""
    shown = re.search(r"replay \S+ (\d+):(\d\d)", title_of(env))
    return int(shown.group(1)) * 60 + int(shown.group(2)) if shown else -1


def watch(arguments, env, work, home):
    replay = runner_replay(arguments, work)
    with open(replay) as file:
        lines = file.read().splitlines()
    length = int(lines[-1].split()[1]) / 1e6

    # At 16x the runner's game ends in the window as it ended there: every check and the end match.
    started = time.monotonic()
    status, errors, held = watch_to_end(arguments, env, work, replay, 0.3, "plus", "plus", "plus", "plus")
    took = time.monotonic() - started
    if status != 0:
        raise Failure("at 16x the window played the runner's replay with status %d: %s" % (status, errors))
    if took > length / 2 + 1:
        raise Failure("a replay of %.1f s took %.1f s at 16x" % (length, took))
    # The title gives the position and the length, the same at the end.
    end = re.search(r"replay \S+ (\d\d:\d\d) / (\d\d:\d\d) \(paused\)", held)
    if not end or end.group(1) != end.group(2) or "Left" not in held or "Home" not in held:
        raise Failure("the held end's title is %r" % held)
    print("the runner's replay (%.1f s) plays in the window at 16x in %.1f s, every check matching; "
          "held at its end: %r" % (length, took, held))

    # The title says that a replay runs, its speed, its time and the pause; Space goes on.
    program, stderr_path = start_window(arguments, env, work, "--replay", replay)
    if not wait_for(lambda: replay_seconds(env) >= 1, 30):
        raise Failure("the replay did not play its first second: %r" % title_of(env))
    keys(env, "plus", "space", gap=0.2)
    paused = title_of(env)
    if not paused.startswith("Quorvix - replay 2x 00:0") or not paused.endswith("(paused)"):
        raise Failure("the paused replay's title is %r" % paused)
    time.sleep(0.5)
    if title_of(env) != paused:
        raise Failure("the paused replay went on: %r, then %r" % (paused, title_of(env)))
    # Jumps: on 10 s, back 10 s (the program again from its start), to the start, then at 16x to the end.
    keys(env, "space", "Right", "Right", "Left", "period", "Home", "Right", gap=0.4)
    keys(env, "plus", "plus", "plus")
    status, errors, _ = held_at_end(env, program, stderr_path, 20)
    if status != 0:
        raise Failure("after the jumps the replay ended with status %d: %s" % (status, errors))
    print("title %r; after jumps on, back and to the start the replay ends as recorded" % paused)

    # Right past the end lands on the end, held; Home there goes back to the start and plays again.
    program, stderr_path = start_window(arguments, env, work, "--replay", replay)
    if not wait_for(lambda: replay_seconds(env) >= 0, 30):
        raise Failure("the replay did not start: %r" % title_of(env))
    keys(env, "Right", "Right", "Right", gap=0.2)
    if not wait_for(lambda: program.poll() is not None or "End of the replay" in title_of(env), 10):
        raise Failure("Right past the end did not reach the end: %r" % title_of(env))
    if program.poll() is not None:
        raise Failure("Right past the end closed the window (status %d)" % program.returncode)
    keys(env, "Home")
    if not wait_for(lambda: 0 <= replay_seconds(env) < 5 and "End of the replay" not in title_of(env), 10):
        raise Failure("Home at the end did not go back to the start: %r" % title_of(env))
    keys(env, "plus", "plus", "plus", "plus", gap=0.1)
    status, errors, _ = held_at_end(env, program, stderr_path, 20)
    if status != 0:
        raise Failure("played again after the end, the replay ended with status %d: %s" % (status, errors))
    print("Right past the end holds the end; Home there plays it again to the end")

    # A file that stops short (its end line cut off as it was written): held at its last whole line, saying so.
    short = os.path.join(work, "short.qxr")
    with open(short, "w") as file:
        file.write("\n".join(lines[:-1]) + "\n" + lines[-1][:10])
    status, errors, held = watch_to_end(arguments, env, work, short, 0.3, "plus", "plus", "plus", "plus")
    if status != 0 or "stops short" not in held:
        raise Failure("a file that stops short: status %d, the held title %r: %s" % (status, held, errors))
    print("a file that stops short is held at its last whole line: %r" % held)

    # In full screen (no title to read) the same line is drawn over the picture: white glyph pixels
    # on a dark band at the picture's top left, the screen's first rows.
    program, stderr_path = start_window(arguments, env, work, "--fullscreen", "--replay", replay)
    time.sleep(1.2)
    keys(env, "space", gap=0.5)
    window = xdotool(env, "search", "--name", "^Quorvix").split()[0]
    width, height, pixels = grab(env, arguments.xgrab, window, os.path.join(work, "full.ppm"))
    box_h = min(height, width * 3 // 4)
    box_w = box_h * 4 // 3
    unit = box_h // 200
    top, left = (height - box_h) // 2, (width - box_w) // 2
    band = [pixels[3 * (y * width + x):3 * (y * width + x) + 3]
            for y in range(top + 4 * unit, top + 12 * unit) for x in range(left + 4 * unit, left + 200 * unit)]
    white = sum(1 for rgb in band if rgb == b"\xff\xff\xff")
    program.send_signal(signal.SIGTERM)
    program.wait(timeout=10)
    if white < 200 * unit * unit:
        raise Failure("in full screen no replay line over the picture (%d white pixels in its band)" % white)
    print("in full screen the replay's line is drawn over the picture (%d x %d)" % (width, height))

    # Enter takes over: the recorded keys stop, the player's own go on, and the whole session is
    # a new replay in the folder that plays in the runner on its own.
    before = set(replays_in(home))
    program, stderr_path = start_window(arguments, env, work, "--replay", replay)
    # Taken over once the watched keys that the new replay must begin with have played.
    last_watched = int(lines[9].split()[1]) / 1e6
    if not wait_for(lambda: replay_seconds(env) > last_watched, 20):
        raise Failure("the replay did not reach %.2f s: the title says %r" % (last_watched, title_of(env)))
    keys(env, "Return", "w", "w", "i", gap=0.3)
    time.sleep(0.5)
    xdotool(env, "key", "F8")
    try:
        status = program.wait(timeout=10)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()
        raise Failure("after the takeover F8 did not end the window")
    errors = open(stderr_path).read()
    made = sorted(set(replays_in(home)) - before)
    if status != 0 or len(made) != 1 or "you play on from here" not in errors:
        raise Failure("the takeover: status %d, new replays %s, stderr %r" % (status, made, errors))
    with open(made[0]) as file:
        taken = file.read().splitlines()
    if taken[6:10] != lines[6:10] or not taken[-1].startswith("end "):
        raise Failure("the takeover's replay does not begin with the watched keys: %r" % taken[:10])
    result = subprocess.run([arguments.headless, "--replay", made[0]], cwd=work, capture_output=True, text=True,
                            timeout=60)
    if result.returncode != 0:
        raise Failure("the takeover's replay plays in the runner with status %d: %s" % (result.returncode,
                                                                                      result.stderr))
    print("Enter took over: the session's own replay (%d lines) plays whole in the runner" % len(taken))

    # A key moved by 0.3 s: the window stops there and says so; F8 ends it with status 3.
    moved = list(lines)
    index = next(i for i, line in enumerate(moved) if line.startswith("key ") and int(line.split()[1]) > 3_000_000)
    at = int(moved[index].split()[1])
    moved[index] = "key %d %s" % (min(at + 300_000, int(moved[index + 1].split()[1])), moved[index].split()[2])
    changed = os.path.join(work, "changed.qxr")
    with open(changed, "w") as file:
        file.write("\n".join(moved) + "\n")
    program, stderr_path = start_window(arguments, env, work, "--replay", changed)
    keys(env, "plus", "plus", "plus", "plus", gap=0.1)
    wait_for(lambda: "does not match this build" in open(stderr_path).read(), 20)
    xdotool(env, "key", "F8")
    try:
        status = program.wait(timeout=20)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()
        raise Failure("F8 did not end the stopped replay: %s" % open(stderr_path).read())
    errors = open(stderr_path).read()
    if status != 3 or "does not match this build" not in errors or "program time %d s" % (at // 1_000_000 + 1) not in errors:
        raise Failure("a changed key: status %d, %r" % (status, errors))
    print("a changed key: the window stopped at the next check, said so, and ended with status 3")

    # Another format version: refused with its line, status 2.
    future = os.path.join(work, "future.qxr")
    with open(future, "w") as file:
        file.write("quorvix replay 3\n" + "\n".join(lines[1:]) + "\n")
    result = subprocess.run([arguments.quorvix, "--replay", future], cwd=work, env=env, capture_output=True,
                            text=True, timeout=20)
    if result.returncode != 2 or "refused" not in result.stderr or "line 1" not in result.stderr:
        raise Failure("a future version: status %d, %r" % (result.returncode, result.stderr))
    print("a future format version is refused: %s" % result.stderr.strip())
    return 0


def jumps(arguments, env, work, home):
    """Right held for as long as a quick press or a slow one is one jump of 10 s each (the repeats go by
    the real clock, not by the program time the jump moves), Left takes one back, and . shows the next
    picture."""
    with open(os.path.join(work, "long.txt"), "w") as file:
        file.write("key b\nkey 2\nkey Enter\nwait 90000\nkey F8\n")
    replay = os.path.join(work, "long.qxr")
    subprocess.run([arguments.headless, "--record", replay, "long.txt"], cwd=work, check=True, timeout=60)
    program, stderr_path = start_window(arguments, env, work, "--replay", replay)
    try:
        xdotool(env, "key", "--clearmodifiers", "space")
        if not wait_for(lambda: title_of(env).endswith("(paused)") and replay_seconds(env) >= 0, 10):
            raise Failure("the replay did not pause: %r" % title_of(env))
        at = replay_seconds(env)

        def settles_at(seconds):
            return wait_for(lambda: replay_seconds(env) == seconds and title_of(env).endswith("(paused)"), 20)

        for held in (0.01, 0.1, 0.4):
            xdotool(env, "keydown", "Right")
            time.sleep(held)  # the length of the press itself
            xdotool(env, "keyup", "Right")
            at += 10
            if not settles_at(at):
                raise Failure("Right held %.2f s: the title says %r, not %02d:%02d" %
                              (held, title_of(env), at // 60, at % 60))
        xdotool(env, "key", "--clearmodifiers", "Left")
        at -= 10
        if not settles_at(at):
            raise Failure("Left after the jumps: the title says %r, not %02d:%02d" % (title_of(env), at // 60, at % 60))
        print("Right held 10, 100 and 400 ms: one jump of 10 s each; Left one back: %r" % title_of(env))

        # Paused mid-rally, each . shows the next picture: the ball moves on the window in nearly every
        # one (now and then a frame leaves it where it was), and the replay stays paused.
        window = xdotool(env, "search", "--name", "^Quorvix").split()[0]
        shot = os.path.join(work, "step.ppm")
        changed = 0
        for _ in range(5):
            before = grab(env, arguments.xgrab, window, shot)
            xdotool(env, "key", "--clearmodifiers", "period")
            changed += wait_for(lambda: grab(env, arguments.xgrab, window, shot) != before, 2)
            # The step has ended (held again) before the next.
            wait_for(lambda: title_of(env).endswith("(paused)"), 5)
        if changed < 4 or not title_of(env).endswith("(paused)"):
            raise Failure(". five times while paused: %d new pictures, the title %r" % (changed, title_of(env)))
        print(". five times while paused: %d new pictures, still paused" % changed)
        seek_bar(arguments, env, work, window)
    finally:
        program.kill()
        program.wait()
    return 0


def replays_list(arguments, env, work, home):
    """quorvix --replays: the kept games newest first, each row's players, score and length in the title as
    it is chosen (the ends found while the list is up), Enter watches the chosen one to its end; a clip cut
    by the runner plays there from its show time."""
    folder = os.path.join(home, ".local", "share", "quorvix", "replays")
    os.makedirs(folder)
    game = runner_replay(arguments, work)
    subprocess.run([arguments.headless, "--replay", game, "--clip", "clip.qxr", "--from", "12", "--to", "16"],
                   cwd=work, check=True, timeout=60)
    ended = subprocess.run([arguments.headless, "--replay", game, "--end-text", "end.txt"], cwd=work, timeout=60)
    if ended.returncode != 0:
        raise Failure("the runner played its own replay with status %d" % ended.returncode)
    score = [int(each) for each in re.findall(r"\d+", open(os.path.join(work, "end.txt")).read().splitlines()[2])]
    shutil.copy(game, os.path.join(folder, "quorvix-2026-12-20-100000.qxr"))
    shutil.copy(os.path.join(work, "clip.qxr"), os.path.join(folder, "quorvix-2026-12-21-090000.qxr"))
    with open(os.path.join(folder, "quorvix-2026-12-22-080000.qxr"), "w") as file:
        file.write("not a replay\n")
    program, stderr_path = start_window(arguments, env, work, "--replays")
    try:
        if not wait_for(lambda: "replays: 1 of 3, 2026-12-22 08:00:00, " in title_of(env), 30):
            raise Failure("the list's first row is not the newest: %r" % title_of(env))
        keys(env, "Down", "Down")
        expected = "replays: 3 of 3, 2026-12-20 10:00:00, 2 players, %d-%d, length 00:" % tuple(score[:2])
        if not wait_for(lambda: expected in title_of(env), 30):
            raise Failure("the oldest row says %r, not %r" % (title_of(env), expected))
        print("the list: newest first, the oldest %r" % title_of(env))
        keys(env, "Up")
        if not wait_for(lambda: "2 of 3, 2026-12-21 09:00:00, 2 players" in title_of(env) and
                        "length 00:16" in title_of(env), 30):
            raise Failure("the clip's row says %r" % title_of(env))
        # Enter watches the clip: it opens at its show time and plays to its end with every check matching.
        keys(env, "Return")
        if not wait_for(lambda: replay_seconds(env) >= 12, 30):
            raise Failure("the clip did not open at its show time: %r" % title_of(env))
        status, _, _ = held_at_end(env, program, stderr_path, 20)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    if status != 0:
        raise Failure("the clip watched from the list ended with status %d: %s" % (status, open(stderr_path).read()))
    print("Enter watched the clip from 00:12 to its end, every check matching")

    # F6 at the game's menu opens the same list in the same window; Esc ends it.
    program, stderr_path = start_window(arguments, env, work)
    try:
        if not wait_for(lambda: title_of(env).startswith("Quorvix") and "replays" not in title_of(env), 30):
            raise Failure("the window did not start: %r" % title_of(env))
        # F6 until the menu's prompt waits for its letter (before it, the game takes F6 as any key).
        def listed():
            keys(env, "F6")
            return "replays: 1 of 3, 2026-12-22 08:00:00" in title_of(env)
        if not wait_for(listed, 30):
            raise Failure("F6 at the menu did not open the list: %r" % title_of(env))
        keys(env, "Escape")
        status = program.wait(timeout=10)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    if status != 0:
        raise Failure("Esc in the list opened by F6 ended the window with status %d" % status)
    print("F6 at the menu opens the list; Esc ends it")
    return 0


def clips(arguments, env, work, home):
    """F7 while watching a replay and while playing: a clip of the last 30 s in the pictures folder that
    the runner plays with every check matching, and its video beside it once the runner has made it."""
    pictures = os.path.join(home, "Pictures")
    exporting = subprocess.run([arguments.headless, "--video", os.path.join(work, "probe.mp4")], cwd=work,
                               input=b"", capture_output=True, timeout=60).returncode == 0
    game = runner_replay(arguments, work)
    program, stderr_path = start_window(arguments, env, work, "--replay", game)
    try:
        if not wait_for(lambda: replay_seconds(env) >= 6, 20):
            raise Failure("the replay did not reach 6 s: %r" % title_of(env))
        keys(env, "F7")
        if not wait_for(lambda: "clip of 00:00 to 00:0" in open(stderr_path).read(), 10):
            raise Failure("F7 while watching saved no clip: %r" % open(stderr_path).read())
        if exporting and not wait_for(lambda: "video saved as " + os.path.join(pictures, "quorvix-clip-1.mp4")
                                      in open(stderr_path).read(), 60):
            raise Failure("the clip's video was not made: %r" % open(stderr_path).read())
    finally:
        program.kill()
        program.wait()
    played = subprocess.run([arguments.headless, "--replay", os.path.join(pictures, "quorvix-clip-1.qxr")], cwd=work,
                            capture_output=True, text=True, timeout=60)
    if played.returncode != 0:
        raise Failure("the runner played the watched clip with status %d: %s" % (played.returncode, played.stderr))
    print("F7 while watching: a clip that plays in the runner%s" % (" and its video" if exporting else ""))

    # Playing: the clip holds the game so far, from its start, and plays in the runner too.
    program, stderr_path = start_window(arguments, env, work)
    try:
        keys(env, "b", "2", "Return")
        if not wait_for(lambda: replays_in(home), 5):
            raise Failure("reaching play made no replay")
        keys(env, "a", "l", "d", "j", gap=0.5)
        # Past a check, so that the clip holds more than its first second.
        if not wait_for(lambda: "\ncheck 2000000 " in open(replays_in(home)[-1]).read(), 30):
            raise Failure("the recording did not reach its second check")
        keys(env, "F7")
        if not wait_for(lambda: "quorvix-clip-2.qxr" in open(stderr_path).read(), 10):
            raise Failure("F7 while playing saved no clip: %r" % open(stderr_path).read())
    finally:
        program.kill()
        program.wait()
    played = subprocess.run([arguments.headless, "--replay", os.path.join(pictures, "quorvix-clip-2.qxr")], cwd=work,
                            capture_output=True, text=True, timeout=60)
    if played.returncode != 0:
        raise Failure("the runner played the played clip with status %d: %s" % (played.returncode, played.stderr))
    print("F7 while playing: a clip of the game so far that plays in the runner")
    return 0


def seek_bar(arguments, env, work, window):
    """Paused, the seek bar is over the picture with a mark at each serve; a click on it goes to that moment,
    still paused; Shift+. and Shift+, go to the serve after and the one before."""
    width, height, pixels = grab(env, arguments.xgrab, window, os.path.join(work, "bar.ppm"))
    # The picture box (4:3, centred) and the bar at its foot, as the window lays them out.
    box_h, box_w = (height, height * 4 // 3) if width * 3 > height * 4 else (width * 3 // 4, width)
    left, top = (width - box_w) // 2, (height - box_h) // 2
    bar_h = max(8, box_h // 24)
    bar_x, bar_w = left + box_w // 32, box_w - 2 * (box_w // 32)
    bar_y = top + box_h - 2 * bar_h
    marks = set()
    for x in range(bar_x, bar_x + bar_w):
        at = 3 * ((bar_y + bar_h // 2) * width + x)
        if pixels[at:at + 3] == b"\xff\xd5\x4a":
            marks.add(x // 3)
    if len(marks) < 3:
        row = set(pixels[3 * ((bar_y + bar_h // 2) * width + x):3 * ((bar_y + bar_h // 2) * width + x) + 3]
                  for x in range(bar_x, bar_x + bar_w))
        greys = [(i // 3 % width, i // 3 // width) for i in range(0, len(pixels), 3) if pixels[i:i + 3] == b"\x6e\x6e\x6e"]
        raise Failure("paused, no seek bar with the serves marked over the picture (%d marks; colours %r; "
                      "window %dx%d, bar at %d,%d %dx%d; grey first at %r of %d; title %r)" %
                      (len(marks), sorted(row)[:8], width, height, bar_x, bar_y, bar_w, bar_h, greys[:1], len(greys),
                       title_of(env)))
    length = int(re.search(r"/ (\d+):(\d\d)", title_of(env)).group(1)) * 60 + \
        int(re.search(r"/ (\d+):(\d\d)", title_of(env)).group(2))

    def settles(check):
        return wait_for(lambda: replay_seconds(env) >= 0 and check(replay_seconds(env)) and
                        title_of(env).endswith("(paused)"), 20)

    for share in (0.75, 0.25):
        xdotool(env, "mousemove", "--window", window, str(bar_x + int(bar_w * share)), str(bar_y + bar_h // 2))
        xdotool(env, "click", "1")
        wanted = int(length * share)
        if not settles(lambda at: abs(at - wanted) <= 1):
            raise Failure("a click at %d %% of the seek bar: the title says %r, not about %02d:%02d" %
                          (share * 100, title_of(env), wanted // 60, wanted % 60))
    at = replay_seconds(env)
    xdotool(env, "key", "--clearmodifiers", "shift+period")
    if not settles(lambda now: now > at):
        raise Failure("Shift+. did not go on to the next serve: %r" % title_of(env))
    on = replay_seconds(env)
    xdotool(env, "key", "--clearmodifiers", "shift+comma")
    if not settles(lambda now: now < on):
        raise Failure("Shift+, did not go back to the serve before: %r" % title_of(env))
    print("the seek bar: %d serves marked; clicks at 75 %% and 25 %% land there; Shift+. on to %ds, Shift+, back to "
          "%ds" % (len(marks), on, replay_seconds(env)))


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
        scenarios = {"record": record, "watch": watch, "full-disk": full_disk, "jumps": jumps, "list": replays_list,
                     "clips": clips}
        return scenarios[arguments.scenario](arguments, env, work, home)
    finally:
        stop_xvfb(server)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(__doc__, run, ("quorvix", "headless", "title", "xgrab"),
         options=lambda parser: parser.add_argument("--scenario", choices=("record", "watch", "full-disk", "jumps", "list", "clips"),
                                                           default="record"))
