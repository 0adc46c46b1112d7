#!/usr/bin/env python3
"""End-to-end test of the quorvix window in a real X server (Xvfb), keys typed with xdotool.

It starts quorvix in a working directory holding the title file, types the keys
that reach play (B to begin, 2 players, Enter for speed 0), takes a screenshot
of the window as the X server holds it and checks the court's outline and the
paddles at their scaled places, checks F12's PNG (320 x 200, palette colours)
pixel for pixel at the same places, checks that the Pause key stops the game
until the next key and that F11 then Alt+Enter come back to the same picture
(Xvfb has no window manager, so full screen itself is not seen), then presses
F8 and expects exit status 0 within a second.

With --scenario settings it starts quorvix once for each case of its settings
file and command line (the file made with its defaults, F11 kept for the next
start, --window over it, a bad value, --help and an unknown option, integer
scaling). With --scenario focus another window (--other) takes the focus in
play: the picture and the tone log stand still until a key; then SIGTERM in the
pause after a miss ends it at once.

With --scenario files the settings file and user-dirs.dirs are a pipe, a link
to /dev/zero and a 3 GB sparse file in turn: the window opens within 2 s with
the defaults, F9 and F12 work and leave them be; a device node as --config is
still one after F9 (as root); a player's own settings file behind a link keeps
its comment, unknown name, capitals, '#' comments, mode and a meanwhile edit
through F9, and its long screenshot_folder takes F12's picture; under nohup
SIGHUP leaves the window open.

With --scenario choices the settings file gives player 1 keys of its own, the
distinct palette and soft flashes: a key given twice is reported with its line;
then the window shows the distinct colours, F12's picture stays in the game's
palette, the title carries the game's newest line, player 1's own up key
moves the paddle up and the own pause key pauses.

With --scenario error it starts quorvix with a title file that is not one
(error 54): the message must stay in the window until a key, the line must be
on standard error, the exit status 1; SIGTERM while the message is up ends
with 128 + 15. With --scenario no-display it starts
quorvix without any display: one line on standard error and exit status 1.

window_e2e_test.py --quorvix PATH --xgrab PATH --title FILE [--other PATH]
                   [--scenario play|error|no-display|settings|files|focus|choices]
Exit status 0 passed, 1 failed, 77 skipped (no Xvfb or xdotool).
"""

import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support", "x11"))
from end_to_end import main  # noqa: E402
from xvfb import XvfbError, start_xvfb, stop_xvfb  # noqa: E402
from xwindow import (  # noqa: E402
    COURT_CORNERS, HEIGHT, PALETTE, WIDTH, Failure, check_png, check_window, close_to, expectations, find_window,
    grab, wait_for, wait_for_serve, window_pixel, xdotool)

SKIP = 77


def no_display(arguments):
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="quorvix-e2e-runtime-")
    try:
        result = subprocess.run([arguments.quorvix], env=env, capture_output=True, text=True, timeout=20)
    finally:
        shutil.rmtree(env["XDG_RUNTIME_DIR"], ignore_errors=True)
    lines = result.stderr.splitlines()
    if result.returncode != 1:
        raise Failure("without a display quorvix ended with status %d, expected 1" % result.returncode)
    if len(lines) != 1 or "display" not in lines[0]:
        raise Failure("without a display quorvix wrote %r on standard error, expected one line" % result.stderr)
    print("no display: exit status 1 and one line: %s" % lines[0])
    return 0


def expect_end(env, program, key, expected_status, command="key"):
    """Press key (or give it to another xdotool command) and expect quorvix to end with expected_status
    within a second; returns the time it took."""
    pressed = time.monotonic()
    xdotool(env, command, key)
    try:
        status = program.wait(timeout=5)
    except subprocess.TimeoutExpired:
        raise Failure("quorvix did not end within 5 s of %s" % key)
    took = time.monotonic() - pressed
    if status != expected_status:
        raise Failure("quorvix ended with status %d after %s, expected %d" % (status, key, expected_status))
    if took > 1.0:
        raise Failure("quorvix took %.2f s to end after %s" % (took, key))
    return took


def lit_pixels(shot):
    _, _, pixels = shot
    return sum(1 for i in range(0, len(pixels), 3) if pixels[i] > 128 and pixels[i + 1] > 128 and pixels[i + 2] > 128)


def error_stop(arguments, env, work, window, program, stderr_path):
    expected = "Bad file mode in line 11012"
    if not wait_for(lambda: expected in open(stderr_path).read(), 10):
        raise Failure("no %r on standard error; it holds %r" % (expected, open(stderr_path).read()))
    time.sleep(1.0)
    if program.poll() is not None:
        raise Failure("quorvix ended (status %d) instead of keeping the message up" % program.returncode)
    shot = grab(env, arguments.xgrab, window, os.path.join(work, "window.ppm"))
    if lit_pixels(shot) < 200:
        raise Failure("the window does not show the message")
    print("the message stays in the window and is on standard error")
    took = expect_end(env, program, "space", 1)
    lines = open(stderr_path).read().splitlines()
    if lines != [expected]:
        raise Failure("standard error holds %r, expected only %r" % (lines, expected))
    print("a key: quorvix ended with status 1 after %.3f s" % took)
    # A signal while the message is up ends with 128 + the signal, not the error stop's 1.
    program, window, _ = start(arguments, env, work)
    if not wait_for(lambda: expected in open(stderr_path).read(), 10):
        raise Failure("the second start did not stop with %r" % expected)
    time.sleep(0.3)
    program.send_signal(signal.SIGTERM)
    try:
        status = program.wait(timeout=5)
    except subprocess.TimeoutExpired:
        raise Failure("SIGTERM during the error stop's message did not end quorvix within 5 s")
    if status != 128 + signal.SIGTERM:
        raise Failure("SIGTERM during the error stop's message: status %d, expected %d"
                      % (status, 128 + signal.SIGTERM))
    print("SIGTERM during the error stop's message: status %d" % status)
    return 0


def reach_play_keys(env):
    """The title runs into the menu: B begins, 2 players, Enter is speed 0."""
    time.sleep(0.5)
    for key in ("b", "2", "Return"):
        xdotool(env, "key", "--clearmodifiers", key)
        time.sleep(0.3)


def reach_play(env, arguments, window, shot_path):
    """Reaches play; returns the court's shot."""
    reach_play_keys(env)

    def court_shown():
        shot = grab(env, arguments.xgrab, window, shot_path)
        return shot if not check_window(shot) else None

    shot = wait_for(court_shown, 10)
    if shot is None:
        shot = grab(env, arguments.xgrab, window, shot_path)
        raise Failure("the window does not show the court and paddles:\n  " + "\n  ".join(check_window(shot)))
    return shot


SCREEN = (1280, 1024)


def check_paused(shot, where):
    """The paused picture: the court's white lines dimmed, the message's white letters in the middle."""
    # (The ball may cover one corner.)
    corners = [window_pixel(shot, *place)[0] for place in COURT_CORNERS]
    dimmed = [rgb for rgb in corners if all(40 <= channel <= 140 for channel in rgb)]
    if len(dimmed) < len(corners) - 1 or any(close_to(rgb, 3) for rgb in corners):
        raise Failure("%s the paused picture is not dimmed: the court's corners are %s" % (where, corners))
    width, height, pixels = shot
    middle = range(height * 2 // 5, height * 3 // 5)
    letters = sum(1 for y in middle for x in range(width)
                  if pixels[(y * width + x) * 3:(y * width + x) * 3 + 3] == b"\xff\xff\xff")
    if letters < 500:
        raise Failure("%s the paused picture shows no message in its middle (%d white pixels)" % (where, letters))


def moving(env, xgrab, window, path):
    """Whether the picture changes within a fifth of a second (the game goes on)."""
    before = grab(env, xgrab, window, path)[2]
    time.sleep(0.2)
    return grab(env, xgrab, window, path)[2] != before


def tone_count(env):
    with open(env["QX_SDL_TONES"]) as tones:
        return len(tones.read().splitlines())


def focus_away(arguments, env, window, program, shot_path):
    """Another window takes the focus: the picture and the tones stand still, the title says so;
    the focus coming back does not go on, the next key does."""
    before = tone_count(env)
    time.sleep(1.5)
    if tone_count(env) <= before:
        raise Failure("no tones in 1.5 s of play: the tone log cannot show a pause")
    other = subprocess.Popen([arguments.other, "30", "10"], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        found = wait_for(lambda: xdotool(env, "search", "--name", "^Quorvix minimal$", check=False), 10)
        if not found:
            raise Failure("the other window did not appear")
        other_window = found.split()[0]
        # Beside the game's window, not over it (the game's window is grabbed from the X server).
        xdotool(env, "windowmove", other_window, "0", "0")
        xdotool(env, "windowsize", other_window, "100", "100")
        xdotool(env, "windowfocus", "--sync", other_window, check=False)
        if not wait_for(lambda: xdotool(env, "getwindowname", window) == "Quorvix (paused)", 3):
            raise Failure("with the focus elsewhere the title is %r" % xdotool(env, "getwindowname", window))
        time.sleep(0.3)
        first = grab(env, arguments.xgrab, window, shot_path)[2]
        tones = tone_count(env)
        time.sleep(1.5)
        if grab(env, arguments.xgrab, window, shot_path)[2] != first:
            raise Failure("the picture changed with the focus elsewhere")
        if tone_count(env) != tones:
            raise Failure("tones started with the focus elsewhere")
        print("focus elsewhere: \"Quorvix (paused)\", the picture and the tones stood still for 1.5 s")
        xdotool(env, "windowfocus", "--sync", window, check=False)
        time.sleep(0.5)
        if xdotool(env, "getwindowname", window) != "Quorvix (paused)":
            raise Failure("the focus coming back went on by itself")
        if grab(env, arguments.xgrab, window, shot_path)[2] != first:
            raise Failure("the picture changed when the focus came back")
        xdotool(env, "key", "q")
        time.sleep(0.3)
        if not wait_for(lambda: moving(env, arguments.xgrab, window, shot_path), 4):
            raise Failure("the game did not go on after a key")
        if xdotool(env, "getwindowname", window) != "Quorvix":
            raise Failure("after the key the title is %r" % xdotool(env, "getwindowname", window))
        print("the focus back: still paused; the next key went on")
        # SIGTERM in the pause after a miss (the picture stands still: it has no check point)
        # ends the window at once, with 128 + 15.
        if not wait_for_still(env, arguments.xgrab, window, shot_path, 0.4, 30):
            raise Failure("no pause after a miss within 30 s")
        sent = time.monotonic()
        program.send_signal(signal.SIGTERM)
        try:
            status = program.wait(timeout=5)
        except subprocess.TimeoutExpired:
            raise Failure("quorvix did not end within 5 s of SIGTERM")
        took = time.monotonic() - sent
        if status != 128 + signal.SIGTERM or took > 0.3:
            raise Failure("SIGTERM in the pause after a miss: status %d after %.3f s" % (status, took))
        print("SIGTERM in the pause after a miss: status %d after %.3f s" % (status, took))
        return 0
    finally:
        other.kill()
        other.wait()


def settings_file(env):
    return os.path.join(env["HOME"], ".config", "quorvix", "quorvix.ini")


def set_values(env, **values):
    """Sets these values in the settings file, leaving the rest of it as it is."""
    path = settings_file(env)
    with open(path) as file:
        lines = file.read().splitlines()
    for name, value in values.items():
        lines = [("%s = %s" % (name, value)) if line.split("=")[0].strip() == name else line for line in lines]
    with open(path, "w") as file:
        file.write("\n".join(lines) + "\n")


def value_of(env, name):
    with open(settings_file(env)) as file:
        for line in file:
            if line.split("=")[0].strip() == name:
                return line.split("=", 1)[1].strip()
    return None


def file_says(env, **values):
    """Whether the settings file holds these values (what the window keeps once a change has held)."""
    return all(value_of(env, name) == value for name, value in values.items())


# The window's title, with the notice of the moment after it (a setting the file could not give, at start).
WINDOW_NAME = "^Quorvix( - .*)?$"


def start(arguments, env, work, *options, name=WINDOW_NAME):
    stderr_path = os.path.join(work, "stderr.txt")
    with open(stderr_path, "w") as stderr_file:
        program = subprocess.Popen([arguments.quorvix, *options], cwd=work, env=env, stdout=subprocess.DEVNULL,
                                   stderr=stderr_file)
    window = find_window(env, program, name=name)
    xdotool(env, "windowfocus", "--sync", window, check=False)
    return program, window, stderr_path


def geometry(env, window):
    out = xdotool(env, "getwindowgeometry", window)
    size = [line.split(":")[1].strip() for line in out.splitlines() if "Geometry" in line][0]
    return tuple(map(int, size.split("x")))


def colours_of(shot):
    _, _, pixels = shot
    return {tuple(pixels[i:i + 3]) for i in range(0, len(pixels), 3)}


def settings_cases(arguments, env, work):
    """The settings file and the command line, one start of the program per case."""
    screen = SCREEN
    four = set(PALETTE.values())

    def first_start():
        program, window, _ = start(arguments, env, work)
        if not wait_for(lambda: os.path.isfile(settings_file(env)), 5):
            raise Failure("no settings file %s" % settings_file(env))
        with open(settings_file(env)) as file:
            text = file.read()
        expected = {"fullscreen": "off", "window_width": "960", "window_height": "720", "scaling": "sharp",
                    "volume": "100", "mute": "off", "key_repeat": "reference", "pause_when_inactive": "on",
                    "screenshot_folder": "", "screenshot_aspect": "original"}
        for name, value in expected.items():
            if value_of(env, name) != value:
                raise Failure("%s is %r in the new settings file, expected %r" % (name, value_of(env, name), value))
        if text.count("\n# ") < len(expected) - 3:
            raise Failure("the new settings file has too few comments:\n" + text)
        expect_end(env, program, "F8", 0)
        return "created with its defaults and comments"

    def full_screen_is_kept():
        program, window, _ = start(arguments, env, work)
        xdotool(env, "key", "F11")
        if not wait_for(lambda: geometry(env, window) == screen, 3):
            raise Failure("F11 on a bare X server: the window is %d x %d, not the screen's" % geometry(env, window))
        expect_end(env, program, "F8", 0)
        if value_of(env, "fullscreen") != "on":
            raise Failure("after F11 the file says fullscreen = %r" % value_of(env, "fullscreen"))
        program, window, _ = start(arguments, env, work)
        if not wait_for(lambda: geometry(env, window) == screen, 3):
            raise Failure("the next start is %d x %d, not full screen" % geometry(env, window))
        shot = grab(env, arguments.xgrab, window, os.path.join(work, "window.ppm"))
        expect_end(env, program, "F8", 0)
        if shot[:2] != screen:
            raise Failure("the picture is %d x %d, not the screen's" % shot[:2])
        return "F11 then F8: the file keeps it and the next start fills the screen"

    def title_shown(window):
        """The title picture once it shows (None if it never does): the window is the program's own by then, its
        renderer made and its size hints set (which on a bare X server set the window's size again)."""
        return wait_for(lambda: (lambda s: s if len(colours_of(s) & four) >= 3 else None)(
            grab(env, arguments.xgrab, window, os.path.join(work, "window.ppm"))), 5)

    def window_option():
        program, window, _ = start(arguments, env, work, "--window")
        title_shown(window)
        size = geometry(env, window)
        expect_end(env, program, "F8", 0)
        if size != (960, 720):
            raise Failure("with --window the window is %d x %d" % size)
        if value_of(env, "fullscreen") != "on":
            raise Failure("--window was written into the file")
        return "--window overrides it for one run, and the file keeps fullscreen = on"

    def resized():
        program, window, _ = start(arguments, env, work, "--window")
        # Not before the window has its size hints: setting them gives it the size it opened with again.
        if title_shown(window) is None:
            raise Failure("with --window the title picture never showed")
        xdotool(env, "windowsize", window, "800", "600")
        # A size is kept once it has held for a second.
        wait_for(lambda: file_says(env, window_width="800", window_height="600"), 10)
        expect_end(env, program, "F8", 0)
        if (value_of(env, "window_width"), value_of(env, "window_height")) != ("800", "600"):
            raise Failure("after resizing to 800 x 600 the file says %s x %s"
                          % (value_of(env, "window_width"), value_of(env, "window_height")))
        program, window, _ = start(arguments, env, work, "--window")
        title_shown(window)
        size = geometry(env, window)
        expect_end(env, program, "F8", 0)
        if size != (800, 600):
            raise Failure("the next start is %d x %d, not 800 x 600" % size)
        return "the window resized to 800 x 600: kept, and the next start has it"

    def bad_value():
        set_values(env, fullscreen="off", volume="loud")
        # Said at start in the title (and on the picture, drawn as the pause's message is): the window is
        # found by it.
        program, window, stderr_path = start(arguments, env, work, name="^Quorvix - Settings: quorvix.ini line")
        title = xdotool(env, "getwindowname", window)
        expect_end(env, program, "F8", 0)
        if "volume = \"loud\"" not in title:
            raise Failure("a bad value at start: the title is %r" % title)
        with open(stderr_path) as file:
            errors = file.read()
        line = [n for n, text in enumerate(open(settings_file(env)), 1) if text.startswith("volume")][0]
        expected = "quorvix: %s line %d: volume = \"loud\"" % (settings_file(env), line)
        if expected not in errors or "using 100" not in errors:
            raise Failure("for a bad volume standard error holds %r, expected %r" % (errors, expected))
        return "a bad value: reported with its line, its default used, the game played"

    def help_and_unknown():
        shown = subprocess.run([arguments.quorvix, "--help"], env=env, capture_output=True, text=True, timeout=10)
        if shown.returncode != 0 or "--fullscreen" not in shown.stdout or "--data-dir" not in shown.stdout:
            raise Failure("--help: status %d, %r" % (shown.returncode, shown.stdout))
        wrong = subprocess.run([arguments.quorvix, "--sideways"], env=env, capture_output=True, text=True, timeout=10)
        if wrong.returncode != 2 or "Usage: quorvix" not in wrong.stderr or "--sideways" not in wrong.stderr:
            raise Failure("an unknown option: status %d, %r" % (wrong.returncode, wrong.stderr))
        return "--help: the usage, status 0; an unknown option: the usage, status 2"

    def data_dir_errors():
        missing = os.path.join(work, "no-such-folder")
        empty = os.path.join(work, "empty")
        os.mkdir(empty)
        elsewhere = os.path.join(work, "home")  # a working directory without the title file
        for folder, expected in ((missing, "no folder \"%s\"" % missing),
                                 (empty, "the folder \"%s\" holds no qxtitle.arr" % empty)):
            result = subprocess.run([arguments.quorvix, "--data-dir", folder], cwd=elsewhere, env=env,
                                    capture_output=True, text=True, timeout=10)
            if result.returncode != 2 or expected not in result.stderr:
                raise Failure("--data-dir %s: status %d, %r" % (folder, result.returncode, result.stderr))
        return "--data-dir: a missing folder and one without the title file are named, status 2"

    def scaled(scaling):
        set_values(env, volume="100", window_width="1000", window_height="700", scaling=scaling)
        program, window, _ = start(arguments, env, work)
        shot = title_shown(window)
        expect_end(env, program, "F8", 0)
        if shot is None:
            raise Failure("scaling = %s: the title picture never showed" % scaling)
        if shot[:2] != (1000, 700):
            raise Failure("scaling = %s: the window is %d x %d" % ((scaling,) + shot[:2]))
        return colours_of(shot) - four

    def integer_scaling():
        others = scaled("integer")
        if others:
            raise Failure("scaling = integer at 1000 x 700: %d colours besides the four" % len(others))
        # The same picture with the last fraction smoothed blends colours: the check can see them.
        if not scaled("sharp"):
            raise Failure("scaling = sharp at 1000 x 700 shows no blended colour")
        return "scaling = integer at 1000 x 700: only the four colours (sharp blends)"

    for case in (first_start, full_screen_is_kept, window_option, resized, bad_value, help_and_unknown,
                 data_dir_errors, integer_scaling):
        print("%s: %s" % (case.__name__, case()))
    return 0


def check_integer(shot, fx, fy):
    """Problems of a picture scaled by whole factors fx x fy, centred: each checked place exactly its colour."""
    width, height, pixels = shot
    left, top = (width - WIDTH * fx) // 2, (height - HEIGHT * fy) // 2
    problems = []
    for (x, y), colour in expectations():
        wx, wy = left + x * fx + fx // 2, top + y * fy + fy // 2
        rgb = tuple(pixels[(wy * width + wx) * 3:(wy * width + wx) * 3 + 3])
        if rgb != PALETTE[colour]:
            problems.append("screen (%d, %d) = window (%d, %d): %s, expected %s" % (x, y, wx, wy, rgb, PALETTE[colour]))
    return problems


def minimum_size(env, window):
    """The smallest size the window tells the window manager (WM_NORMAL_HINTS), or None."""
    hints = subprocess.run(["xprop", "-id", window, "WM_NORMAL_HINTS"], env=env, capture_output=True, text=True,
                           timeout=10).stdout
    for line in hints.splitlines():
        if "minimum size" in line:
            return tuple(map(int, line.split(":")[1].replace("by", " ").split()))
    return None


def window_cases(arguments, env, work):
    """Integer scaling's shape at three sizes and the minimum size hint through full screen; then a window
    destroyed by another program."""
    config = os.path.join(work, "integer.ini")
    with open(config, "w") as file:
        file.write("scaling = integer\nwindow_width = 800\nwindow_height = 600\n")
    program, window, stderr_path = start(arguments, env, work, "--config", config)
    shot_path = os.path.join(work, "window.ppm")
    reach_play_keys(env)
    if minimum_size(env, window) != (320, 240):
        raise Failure("the window's minimum size hint is %r, expected (320, 240)" % (minimum_size(env, window),))
    # Equal factors where no 4:3 pair fits; 4 x 5 in full screen.
    for size, factors in (((800, 600), (2, 2)), ((1000, 700), (3, 3)), (SCREEN, (4, 5))):
        if size == SCREEN:
            xdotool(env, "key", "F11")
        else:
            xdotool(env, "windowsize", window, str(size[0]), str(size[1]))
        if not wait_for(lambda: geometry(env, window) == size, 3):
            raise Failure("the window is %d x %d, not %d x %d" % (geometry(env, window) + size))
        shot = wait_for(lambda: (lambda s: s if s[:2] == size and not check_integer(s, *factors) else None)(
            grab(env, arguments.xgrab, window, shot_path)), 5)
        if shot is None:
            shot = grab(env, arguments.xgrab, window, shot_path)
            raise Failure("integer scaling at %d x %d is not %d x %d:\n  " % (size + factors)
                          + "\n  ".join(check_integer(shot, *factors)[:6]))
        print("integer scaling at %d x %d: factors %d x %d (%d x %d)"
              % (size + factors + (factors[0] * WIDTH, factors[1] * HEIGHT)))
    xdotool(env, "key", "F11")
    if not wait_for(lambda: geometry(env, window) == (1000, 700), 3):
        raise Failure("back from full screen the window is %d x %d" % geometry(env, window))
    if minimum_size(env, window) != (320, 240):
        raise Failure("after full screen the minimum size hint is %r" % (minimum_size(env, window),))
    print("the minimum size hint 320 x 240 is there at start and after full screen")
    expect_end(env, program, "F8", 0)

    # Destroyed by another program: the end of the close button, status 0, no error.
    program, window, stderr_path = start(arguments, env, work, "--config", config)
    time.sleep(0.5)
    expect_end(env, program, window, 0, command="windowclose")
    errors = open(stderr_path).read()
    if errors:
        raise Failure("a window destroyed by another program: standard error holds %r" % errors)
    print("a window destroyed by another program ends with status 0 and nothing on standard error")
    return 0


def window_manager_cases(arguments, env, work):
    """Under a window manager: maximised, then F11 twice, comes back maximised and keeps its normal size."""
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not wait_for(lambda: "window id" in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True, text=True).stdout, 10):
            raise Failure("openbox did not start")
        program, window, _ = start(arguments, env, work)
        normal = geometry(env, window)

        def maximised():
            state = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], env=env, capture_output=True,
                                   text=True).stdout
            return "MAXIMIZED_VERT" in state and "MAXIMIZED_HORZ" in state

        subprocess.run(["wmctrl", "-ir", window, "-b", "add,maximized_vert,maximized_horz"], env=env, check=True)
        if not wait_for(maximised, 3):
            raise Failure("the window was not maximised")
        time.sleep(0.5)
        xdotool(env, "key", "F11")
        if not wait_for(lambda: geometry(env, window) == SCREEN, 3):
            raise Failure("F11: the window is %d x %d" % geometry(env, window))
        time.sleep(0.5)
        xdotool(env, "key", "F11")
        # Out of full screen, maximised again, and kept so once that has held for a second.
        wait_for(lambda: geometry(env, window) != SCREEN and maximised() and file_says(
            env, fullscreen="off", maximised="on", window_width=str(normal[0]), window_height=str(normal[1])), 10)
        if not maximised():
            raise Failure("after F11 twice the window is no longer maximised (%d x %d)" % geometry(env, window))
        expect_end(env, program, "F8", 0)
        kept = (int(value_of(env, "window_width")), int(value_of(env, "window_height")))
        if value_of(env, "maximised") != "on" or kept != normal:
            raise Failure("after maximise and F11 twice the file keeps %d x %d, maximised = %s (normal %d x %d)"
                          % (kept + (value_of(env, "maximised"),) + normal))
        print("maximised, F11 twice: maximised again, the file keeps maximised = on and the normal %d x %d" % kept)
        program, window, _ = start(arguments, env, work)
        if not wait_for(maximised, 3):
            raise Failure("the next start is not maximised")
        subprocess.run(["wmctrl", "-ir", window, "-b", "remove,maximized_vert,maximized_horz"], env=env, check=True)
        if not wait_for(lambda: geometry(env, window) == normal, 3):
            raise Failure("un-maximised the window is %d x %d, not %d x %d" % (geometry(env, window) + normal))
        wait_for(lambda: file_says(env, maximised="off"), 10)
        expect_end(env, program, "F8", 0)
        if value_of(env, "maximised") != "off":
            raise Failure("un-maximised, the file says maximised = %s" % value_of(env, "maximised"))
        print("the next start is maximised; un-maximised it has its normal size and the file says so")
        return 0
    finally:
        wm.terminate()
        wm.wait()


def start_timed(arguments, env, work, *options, preexec=None):
    """Starts quorvix; returns the program, its window, its stderr file and the seconds its window took."""
    stderr_path = os.path.join(work, "stderr.txt")
    started = time.monotonic()
    with open(stderr_path, "w") as stderr_file:
        program = subprocess.Popen([arguments.quorvix, *options], cwd=work, env=env, stdout=subprocess.DEVNULL,
                                   stderr=stderr_file, preexec_fn=preexec)
    window = find_window(env, program, name=WINDOW_NAME)
    took = time.monotonic() - started
    xdotool(env, "windowfocus", "--sync", window, check=False)
    return program, window, stderr_path, took


def file_cases(arguments, env, work):
    """Hostile and hand-made files: the settings file and user-dirs.dirs as a pipe, a link to /dev/zero
    and a 3 GB sparse file; a device node as --config; a player's own settings file behind a link;
    nohup; a signal during an error stop is scenario error's."""
    config = os.path.join(env["HOME"], ".config")
    folder = os.path.join(config, "quorvix")
    os.makedirs(folder)
    ini = os.path.join(folder, "quorvix.ini")

    def clear(path):
        if os.path.lexists(path):
            os.remove(path)

    def fifo(path):
        os.mkfifo(path)

    def zeros(path):
        os.symlink("/dev/zero", path)

    def sparse(path):
        with open(path, "wb") as file:
            file.write(b"fullscreen = on\n")
            file.truncate(3 << 30)

    hostile = (("a pipe", fifo, stat.S_ISFIFO), ("a link to /dev/zero", zeros, stat.S_ISCHR),
               ("a sparse file of 3 GB", sparse, stat.S_ISREG))

    # The settings file: the window opens at once with the defaults, says why, and F9 leaves the file be.
    for what, make, kind in hostile:
        for options in ((), ("--config", ini)):
            clear(ini)
            make(ini)
            program, window, stderr_path, took = start_timed(arguments, env, work, *options)
            size = geometry(env, window)
            xdotool(env, "key", "F9")
            time.sleep(0.3)
            expect_end(env, program, "F8", 0)
            with open(stderr_path) as file:
                errors = file.read()
            if took > 2.0:
                raise Failure("settings file %s%s: the window took %.2f s to open"
                              % (what, " (--config)" * bool(options), took))
            if size != (960, 720):
                raise Failure("settings file %s: the window is %d x %d, not the default" % ((what,) + size))
            if "cannot read %s" % ini not in errors or "using the defaults" not in errors:
                raise Failure("settings file %s: standard error holds %r" % (what, errors))
            if not kind(os.stat(ini).st_mode) or (make is sparse and os.path.getsize(ini) != 3 << 30):
                raise Failure("settings file %s: F9 changed it" % what)
            print("settings file as %s%s: the window in %.2f s with the defaults, said, the file left as it was"
                  % (what, " by --config" * bool(options), took))
    clear(ini)

    # A device node as --config stays a device after F9 (only root can make one).
    if os.geteuid() == 0:
        device = os.path.join(work, "device")
        os.mknod(device, 0o600 | stat.S_IFCHR, os.makedev(1, 3))  # as /dev/null
        program, window, _, _ = start_timed(arguments, env, work, "--config", device)
        xdotool(env, "key", "F9")
        time.sleep(0.3)
        expect_end(env, program, "F8", 0)
        if not stat.S_ISCHR(os.stat(device).st_mode):
            raise Failure("--config naming a device: F9 replaced it")
        print("--config naming a device: still a device after F9")
    else:
        print("skipped the device node as --config: making one needs root")

    # user-dirs.dirs, read when F12 looks for the pictures folder: F12 still saves at once, into the
    # home's Pictures, which it makes (this home has none).
    dirs = os.path.join(config, "user-dirs.dirs")
    for what, make, _ in hostile:
        clear(dirs)
        make(dirs)
        pictures = os.path.join(env["HOME"], "Pictures")
        shutil.rmtree(pictures, ignore_errors=True)
        program, window, _, took = start_timed(arguments, env, work)
        pressed = time.monotonic()
        xdotool(env, "key", "F12")
        png = os.path.join(pictures, "quorvix-1.png")
        saved = wait_for(lambda: os.path.isfile(png) and os.path.getsize(png) > 0, 5)
        saving = time.monotonic() - pressed
        expect_end(env, program, "F8", 0)
        if took > 2.0:
            raise Failure("user-dirs.dirs as %s: the window took %.2f s to open" % (what, took))
        if not saved or saving > 2.0:
            raise Failure("user-dirs.dirs as %s: F12 saved no picture within 2 s" % what)
        print("user-dirs.dirs as %s: the window in %.2f s, F12's picture in %.2f s" % (what, took, saving))
    clear(dirs)

    # The player's own file, kept with their dotfiles behind a link, private: their comment, a name
    # the window does not know, values in capitals, comments after values, a long pictures folder.
    dotfiles = os.path.join(work, "dotfiles")
    os.mkdir(dotfiles)
    real = os.path.join(dotfiles, "quorvix.ini")
    shots = os.path.join(work, "s" * 200, "t" * 200)
    mine = ("# my own comment\n"
            "volume = 40 # quieter\n"
            "colour = green\n"
            "fullscreen = OFF\n"
            "scaling = Integer # crisp\n"
            "mute = off\n"
            "screenshot_folder = %s\n" % shots)
    with open(real, "w") as file:
        file.write(mine)
    os.chmod(real, 0o600)
    clear(ini)
    os.symlink(real, ini)
    four = set(PALETTE.values())
    program, window, stderr_path, _ = start_timed(arguments, env, work)
    shot = wait_for(lambda: (lambda s: s if len(colours_of(s) & four) >= 3 else None)(
        grab(env, arguments.xgrab, window, os.path.join(work, "window.ppm"))), 5)
    if shot is None:
        raise Failure("the player's file: the title picture never showed")
    xdotool(env, "key", "F9")
    wait_for(lambda: "mute = on\n" in open(real).read(), 5)
    with open(real) as file:
        after_f9 = file.read()
    # An edit made while the game runs stays through the next save.
    with open(real, "w") as file:
        file.write("# edited while it runs\n" + after_f9)
    xdotool(env, "key", "F9")
    wait_for(lambda: "mute = off\n" in open(real).read(), 5)
    xdotool(env, "key", "F12")
    png = os.path.join(shots, "quorvix-1.png")
    saved = wait_for(lambda: os.path.isfile(png) and os.path.getsize(png) > 0, 5)
    expect_end(env, program, "F8", 0)
    with open(stderr_path) as file:
        errors = [line for line in file.read().splitlines() if not line.startswith("quorvix: picture saved as ")]
    with open(real) as file:
        final = file.read()
    if len(errors) != 1 or "there is no setting \"colour\"" not in errors[0]:
        raise Failure("the player's file: standard error holds %r, expected only the unknown name" % errors)
    # (Above the foot of the picture, where the notice of the unknown name stands for a while.)
    width, height, pixels = shot
    if colours_of((width, height * 3 // 4, pixels[:width * (height * 3 // 4) * 3])) - four:
        raise Failure("scaling = Integer # crisp was not taken: the picture blends colours")
    if after_f9 != mine.replace("mute = off\n", "mute = on\n"):
        raise Failure("F9 changed more than mute:\n%s" % after_f9)
    if final != "# edited while it runs\n" + mine:
        raise Failure("the second F9 lost the edit or more:\n%s" % final)
    if not os.path.islink(ini) or stat.S_IMODE(os.stat(real).st_mode) != 0o600:
        raise Failure("the link or the file's permissions were not kept")
    if not saved:
        raise Failure("F12 saved nothing into the long screenshot_folder")
    print("the player's file: comment, unknown name, capitals and '#' comments kept and read; F9 changed only"
          " mute, kept an edit made meanwhile, the link and mode 600; F12 into a %d-byte folder" % len(shots))

    # Started under nohup (SIGHUP ignored), SIGHUP does not end the window.
    program, window, _, _ = start_timed(arguments, env, work,
                                        preexec=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
    program.send_signal(signal.SIGHUP)
    time.sleep(0.5)
    if program.poll() is not None:
        raise Failure("under nohup, SIGHUP ended the window with status %d" % program.returncode)
    expect_end(env, program, "F8", 0)
    print("under nohup: SIGHUP left the window open; F8 ended it")
    return 0


def wait_for_still(env, xgrab, window, path, still, seconds):
    """Until the picture has stood still for still seconds (in play: the pause after a miss)."""
    deadline = time.monotonic() + seconds
    last = grab(env, xgrab, window, path)[2]
    since = time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.03)
        current = grab(env, xgrab, window, path)[2]
        if current != last:
            last = current
            since = time.monotonic()
        elif time.monotonic() - since >= still:
            return True
    return False

# The distinct palette's colours of the players (platform/palette.h).
DISTINCT = {1: (0x00, 0xBB, 0x55), 2: (0x88, 0x22, 0x77)}


def rows_of(shot, colour, left, right):
    """The mean row of the pixels of colour between the columns left and right (of the window)."""
    width, height, pixels = shot
    rows = [y for y in range(height) for x in range(left, right)
            if tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) == colour]
    return sum(rows) / len(rows) if rows else None


def choice_cases(arguments, env, work):
    """Own keys, the distinct palette and soft flashes from the settings file."""
    folder = os.path.dirname(settings_file(env))
    os.makedirs(folder)
    with open(settings_file(env), "w") as file:
        file.write("palette = distinct\nsoft_flashes = on\nkeys_player1 = h h u m\n")
    program, window, stderr_path = start(arguments, env, work, name="^Quorvix - Settings: quorvix.ini line")
    expect_end(env, program, "F8", 0)
    expected = "quorvix: %s line 3: keys_player1 = \"h h u m\" is not four different keys" % settings_file(env)
    errors = open(stderr_path).read()
    if expected not in errors or "(h is given twice); using a d w x" not in errors:
        raise Failure("a key given twice: standard error holds %r, expected %r" % (errors, expected))
    print("a key given twice: reported with its line, the game's keys used")

    with open(settings_file(env), "a") as file:
        file.write("title_words = on\nkey_pause = p\n")
    set_values(env, keys_player1="h k u m")
    program, window, stderr_path = start(arguments, env, work)
    shot_path = os.path.join(work, "window.ppm")
    reach_play_keys(env)
    # Player 1's paddle on the left half of the window, in the distinct green.
    left = (0, geometry(env, window)[0] // 2)

    def paddle_row():
        return rows_of(grab(env, arguments.xgrab, window, shot_path), DISTINCT[1], *left)

    if wait_for(paddle_row, 10) is None:
        raise Failure("play shows no pixel of the distinct palette's green")
    # The title carries the game's newest line: in play, the scores.
    if not wait_for(lambda: re.match(r"^Quorvix - [0-9]+, [0-9]+$", xdotool(env, "getwindowname", window)), 5):
        raise Failure("with title_words = on the title is %r in play" % xdotool(env, "getwindowname", window))
    shot = grab(env, arguments.xgrab, window, shot_path)
    if (0x55, 0xFF, 0xFF) in colours_of(shot):
        raise Failure("the distinct palette still shows the game's cyan")
    # (The ball may happen to cover a checked place: then take another.)
    for n in range(1, 6):
        xdotool(env, "key", "F12")
        png = os.path.join(env["HOME"], "Pictures", "quorvix-%d.png" % n)
        if not wait_for(lambda: os.path.isfile(png) and os.path.getsize(png) > 0, 5):
            raise Failure("F12 wrote no quorvix-%d.png" % n)
        time.sleep(0.2)
        problems = check_png(png)
        if not problems:
            break
    if problems:
        raise Failure("F12's picture with the distinct palette:\n  " + "\n  ".join(problems))
    print("the window shows the distinct palette; F12's picture is in the game's")
    before = paddle_row()
    for _ in range(12):
        xdotool(env, "key", "--clearmodifiers", "u")
    if not wait_for(lambda: paddle_row() is not None and paddle_row() < before - 20, 10):
        raise Failure("player 1's own up key did not move the paddle up (mean row %s, then %s)"
                      % (before, paddle_row()))
    print("player 1's own up key moved the paddle up")
    xdotool(env, "key", "--clearmodifiers", "p")
    if not wait_for(lambda: xdotool(env, "getwindowname", window).startswith("Quorvix (paused)"), 5):
        raise Failure("the own pause key did not pause: the title is %r" % xdotool(env, "getwindowname", window))
    print("the own pause key paused the game")
    expect_end(env, program, "F8", 0)
    return 0


def run(arguments):
    if arguments.scenario == "no-display":
        return no_display(arguments)
    tools = ("Xvfb", "xdotool", "xprop") + (("openbox", "wmctrl") if arguments.scenario == "window-manager" else ())
    for tool in tools:
        if shutil.which(tool) is None:
            print("skipped: %s is not installed (./test.sh installs it)" % tool)
            return SKIP
    if not os.path.isfile(arguments.title):
        raise Failure("no title file %s (the build makes it)" % arguments.title)

    try:
        server, display = start_xvfb()
    except XvfbError as error:
        raise Failure(str(error))
    work = tempfile.mkdtemp(prefix="quorvix-e2e-")
    program = None
    try:
        if arguments.scenario == "error":
            with open(os.path.join(work, "qxtitle.arr"), "wb") as bad:
                bad.write(b"not a title picture")  # error 54: the first byte is not FD
        else:
            shutil.copy(arguments.title, os.path.join(work, "qxtitle.arr"))
        # A home of its own: its settings file, and no pictures folder (F12 writes into the
        # working directory).
        home = os.path.join(work, "home")
        os.mkdir(home)
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", HOME=home)
        for name in ("WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            env.pop(name, None)
        if arguments.scenario == "settings":
            return settings_cases(arguments, env, work)
        if arguments.scenario == "window":
            return window_cases(arguments, env, work)
        if arguments.scenario == "window-manager":
            return window_manager_cases(arguments, env, work)
        if arguments.scenario == "files":
            return file_cases(arguments, env, work)
        if arguments.scenario == "choices":
            return choice_cases(arguments, env, work)
        if arguments.scenario == "focus":
            env["QX_SDL_TONES"] = os.path.join(work, "tones.txt")
        stderr_path = os.path.join(work, "stderr.txt")
        with open(stderr_path, "w") as stderr_file:
            program = subprocess.Popen([arguments.quorvix], cwd=work, env=env, stdout=subprocess.DEVNULL,
                                       stderr=stderr_file)
        window = find_window(env, program)
        print("window %s on display %s" % (window, display))
        xdotool(env, "windowfocus", "--sync", window, check=False)
        if arguments.scenario == "error":
            return error_stop(arguments, env, work, window, program, stderr_path)

        shot_path = os.path.join(work, "window.ppm")

        def court_shown():
            shot = grab(env, arguments.xgrab, window, shot_path)
            return shot if not check_window(shot) else None

        shot = reach_play(env, arguments, window, shot_path)
        print("window %d x %d shows the court outline and both paddles at their scaled places" % shot[:2])
        if arguments.scenario == "focus":
            return focus_away(arguments, env, window, program, shot_path)

        # F12: the screen as shown, 320 x 200 in the palette's colours; F12 never reaches the game.
        # (The ball may happen to cover a checked place: then take another.)
        problems = []
        for n in range(1, 6):
            xdotool(env, "key", "F12")
            png = os.path.join(env["HOME"], "Pictures", "quorvix-%d.png" % n)
            if not wait_for(lambda: os.path.isfile(png) and os.path.getsize(png) > 0, 5):
                raise Failure("F12 wrote no quorvix-%d.png" % n)
            time.sleep(0.2)
            problems = check_png(png)
            if not problems:
                break
        if problems:
            raise Failure("F12's picture:\n  " + "\n  ".join(problems))
        print("F12 wrote %s with the court and paddles in the palette's colours" % os.path.basename(png))

        # Pause: nothing moves until the next keystroke, which is dropped; the picture is dimmed
        # under the pause's message.
        xdotool(env, "key", "Pause")
        time.sleep(0.3)
        first = grab(env, arguments.xgrab, window, shot_path)
        time.sleep(1.0)
        second = grab(env, arguments.xgrab, window, shot_path)
        if first[2] != second[2]:
            raise Failure("the picture changed while the game was paused")
        check_paused(first, "in the window")
        xdotool(env, "key", "q")
        if not wait_for(lambda: moving(env, arguments.xgrab, window, shot_path), 4):
            raise Failure("the game did not go on after the key that ends the pause")
        print("Pause held the picture still, dimmed under its message, until the next key")

        # F11 and Alt+Enter toggle full screen and back: in full screen the pause's message is on the
        # picture (there is no title); back in the window the picture returns to its places.
        xdotool(env, "key", "F11")
        if not wait_for(lambda: geometry(env, window) == SCREEN, 3):
            raise Failure("F11: the window is %d x %d, not the screen's" % geometry(env, window))
        time.sleep(0.5)
        xdotool(env, "key", "Pause")
        time.sleep(0.3)
        shot = grab(env, arguments.xgrab, window, shot_path)
        if shot[:2] != SCREEN:
            raise Failure("the full screen picture is %d x %d" % shot[:2])
        check_paused(shot, "in full screen")
        print("full screen: the paused picture is dimmed under its message")
        xdotool(env, "key", "q")
        time.sleep(0.3)
        xdotool(env, "key", "alt+Return")
        time.sleep(0.5)
        shot = wait_for(court_shown, 10)
        if shot is None:
            shot = grab(env, arguments.xgrab, window, shot_path)
            raise Failure("after F11 and Alt+Enter the window does not show the court in its places:\n  "
                          + "\n  ".join(check_window(shot)))
        print("F11 then Alt+Enter: back in the window, the court at its scaled places")

        # F8 ends the program at once with status 0. It acts at the game's next check point, and
        # the 2 s pause after a miss has none (as on the reference machine), so F8 is pressed
        # just after a new ball is served: the picture stood still, and now moves again.
        if not wait_for_serve(env, arguments.xgrab, window, shot_path, 30):
            raise Failure("no new ball was served within 30 s")
        if program.poll() is not None:
            raise Failure("quorvix ended early with status %d" % program.returncode)
        took = expect_end(env, program, "F8", 0)
        print("F8: quorvix ended with status 0 after %.3f s" % took)
        with open(stderr_path) as stderr_file:
            errors = [line for line in stderr_file.read().splitlines()
                      if not line.startswith("quorvix: picture saved as ")]
        if errors:
            raise Failure("quorvix wrote on standard error: " + "\n".join(errors))
        return 0
    finally:
        if program is not None and program.poll() is None:
            program.kill()
            program.wait()
        stop_xvfb(server)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(__doc__, run, ("quorvix", "xgrab", "title"), {"other": "another program with a window, for the focus scenario"},
         lambda parser: parser.add_argument("--scenario", default="play", choices=(
             "play", "error", "no-display", "settings", "files", "focus", "window", "window-manager", "choices")))
