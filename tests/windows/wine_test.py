#!/usr/bin/env python3
"""Tests of the Windows package under Wine, on an Xvfb display of their own.

The zip is unpacked into a fresh folder and quorvix.exe started from another,
empty, working directory (so the title file must come from beside the .exe),
in a Wine prefix and for a home made for this run:

- play: the window shows the title picture, then after B, 2 and Enter the court
  and both paddles, and F12 writes the screen into the user's Pictures folder;
  after a miss and the next serve F8 ends the program with status 0 and nothing
  on standard error. The sound, on SDL's disk driver, holds the rally's tones
  at the pitch the game asked for (the tone timer's frequencies, as on Linux),
  and the settings file has been written under the prefix's %APPDATA%;
- wasapi: with a private HOME whose .asoundrc is a null ALSA device, SDL's
  WASAPI driver opens (no "no audio device" line) and F8 ends with status 0;
- files: the platform's Windows file calls (windows_files_test.exe).

wine_test.py --zip ZIP --xgrab PATH --title-png PNG --files-test EXE --work DIR
Exit status 0 passed, 1 failed.
"""

import argparse
import array
import os
import pwd
import re
import shutil
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support", "x11"))
from xvfb import XvfbError, start_xvfb, stop_xvfb  # noqa: E402
from xwindow import (  # noqa: E402
    PALETTE, Failure, check_png, check_window, close_to, find_window, grab, read_png, wait_for, wait_for_serve,
    window_pixel, xdotool)

PACKAGE_FILES = {"quorvix.exe", "SDL2.dll", "qxtitle.arr", "README.txt", "LICENSE-SDL2.txt", "LICENSE-font.txt"}
TITLE_TOP = 10
SAMPLE_RATE = 48000
TIMER_CLOCK_HZ = 1193182.0
TICK_S = 1 / 18.2


def timer_frequency(hz):
    """The square wave the tone timer really sounds for a requested frequency."""
    return TIMER_CLOCK_HZ / max(1.0, round(TIMER_CLOCK_HZ / hz))


def windows_path(path):
    """A path of this machine as Wine's programs name it (drive Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    """A Wine prefix of the test's own on an X display, for a home of the test's own.

    Wine links the user's folders to the home's: Pictures to its Pictures folder.
    """

    def __init__(self, prefix, home, display):
        self.prefix = prefix
        self.pictures = os.path.join(home, "Pictures")
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        DISPLAY=display, WINEARCH="win64", HOME=home)
        for name in ("WAYLAND_DISPLAY", "SDL_AUDIODRIVER", "SDL_VIDEODRIVER", "XDG_CONFIG_HOME"):
            self.env.pop(name, None)
        os.makedirs(self.pictures)
        os.makedirs(os.path.join(home, ".config"))
        with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as folders:
            folders.write('XDG_PICTURES_DIR="$HOME/Pictures"\n')

    def boot(self):
        started = time.monotonic()
        subprocess.run(["wine", "wineboot", "--init"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=180, check=True)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=180)
        print("Wine prefix made in %.1f s" % (time.monotonic() - started))

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)

    def app_data(self):
        # Wine names the Windows user after the Unix one.
        user = pwd.getpwuid(os.getuid()).pw_name
        return os.path.join(self.prefix, "drive_c", "users", user, "AppData", "Roaming")


def unpack(zip_path, folder):
    with zipfile.ZipFile(zip_path) as package:
        names = set(package.namelist())
        if names != PACKAGE_FILES:
            raise Failure("the zip holds %s, expected %s" % (sorted(names), sorted(PACKAGE_FILES)))
        package.extractall(folder)


def check_title(shot, title):
    """Every pixel of the title picture at its scaled place in the window, from screen row 10."""
    width, height, rows = title
    wrong = []
    for y in range(height):
        for x in range(width):
            colour = [c for c, rgb in PALETTE.items() if rgb == rows[y][x]][0]
            rgb, _ = window_pixel(shot, x, TITLE_TOP + y)
            if not close_to(rgb, colour):
                wrong.append((x, y))
    return wrong


def read_samples(path):
    samples = array.array("f")
    with open(path, "rb") as raw:
        samples.frombytes(raw.read())
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def sounding_runs(samples, minimum_gap=240):
    """Stretches of sound (first, last), split where at least minimum_gap samples are quiet."""
    runs = []
    quiet = minimum_gap
    for i, value in enumerate(samples):
        if abs(value) > 0.02:
            if quiet >= minimum_gap:
                runs.append([i, i])
            runs[-1][1] = i
            quiet = 0
        else:
            quiet += 1
    return runs


def frequency(samples, first, last):
    """From the rising zero crossings between first and last; 0 when there are too few."""
    crossings = [i - 1 + samples[i - 1] / (samples[i - 1] - samples[i])
                 for i in range(first + 1, last + 1) if samples[i - 1] < 0 <= samples[i]]
    if len(crossings) < 3:
        return 0
    return (len(crossings) - 1) * SAMPLE_RATE / (crossings[-1] - crossings[0])


def check_sound(recording, tones_log):
    """The rally's tones in the recording at the tone timer's frequencies of what the game asked for."""
    with open(tones_log) as log:
        asked = {int(line.split()[1]) for line in log if line.strip()}
    if not {220, 110, 880} <= asked:
        raise Failure("the game asked for the tones %s, expected the bounce (880 Hz) and a miss (220, 110 Hz) among"
                      " them" % sorted(asked))
    samples = read_samples(recording)
    runs = sounding_runs(samples)
    if not runs:
        raise Failure("the recording (%d samples) is silent" % len(samples))
    expected = sorted(timer_frequency(hz) for hz in asked)
    for first, last in runs:
        # The start of each sound (the shortest tone, 0.5 ticks, is 1300 samples long).
        measured = frequency(samples, first, min(last, first + 1200))
        if not any(abs(measured - hz) <= hz * 0.02 for hz in expected):
            raise Failure("a sound at %.3f s is at %.1f Hz, none of the tones asked for (%s)"
                          % (first / SAMPLE_RATE, measured, ", ".join("%.1f" % hz for hz in expected)))
    # A miss: 220 Hz then 110 Hz, two ticks each, without a gap.
    miss_length = 4 * TICK_S * SAMPLE_RATE
    for first, last in runs:
        length = last - first + 1
        if abs(length - miss_length) > miss_length * 0.05:
            continue
        high = frequency(samples, first + int(0.05 * length), first + int(0.45 * length))
        low = frequency(samples, first + int(0.55 * length), first + int(0.95 * length))
        if abs(high - timer_frequency(220)) <= 220 * 0.02 and abs(low - timer_frequency(110)) <= 110 * 0.02:
            print("sound: %d tones, at the frequencies asked for; a miss at %.3f s: %.1f Hz then %.1f Hz, %.3f s"
                  % (len(runs), first / SAMPLE_RATE, high, low, length / SAMPLE_RATE))
            return
    raise Failure("no miss (220 Hz then 110 Hz, %.3f s) in the recording's %d sounds" % (4 * TICK_S, len(runs)))


def expect_end(env, program, window, key):
    """Press key: the window must close within 3 s, and the program end with status 0.

    (The Linux window test's second, plus the 2 s that Wine's X11 driver waits for a window
    manager to withdraw the window: Xvfb has none.)
    """
    pressed = time.monotonic()
    xdotool(env, "key", key)
    gone = wait_for(lambda: window not in xdotool(env, "search", "--onlyvisible", "--name", "^Quorvix$",
                                                  check=False).split(), 10, 0.02)
    closed = time.monotonic() - pressed
    if not gone:
        raise Failure("the window was still there 10 s after %s" % key)
    try:
        status = program.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("quorvix did not end within 20 s of %s" % key)
    ended = time.monotonic() - pressed
    if status != 0:
        raise Failure("quorvix ended with status %d after %s, expected 0" % (status, key))
    if closed > 3.0:
        raise Failure("the window took %.2f s to close after %s" % (closed, key))
    return "the window closed after %.3f s, the process ended after %.3f s with status 0" % (closed, ended)


def start(wine, folder, work, extra_env):
    env = dict(wine.env, **extra_env)
    stderr_path = os.path.join(work, "stderr.txt")
    with open(stderr_path, "w") as stderr_file:
        program = subprocess.Popen(["wine", os.path.join(folder, "quorvix.exe")], cwd=work, env=env,
                                   stdout=subprocess.DEVNULL, stderr=stderr_file)
    return env, program, stderr_path


def stopped(program):
    if program is not None and program.poll() is None:
        program.kill()
        program.wait()


def play(wine, arguments, title):
    work = os.path.join(arguments.work, "play")
    folder = os.path.join(work, "quorvix")
    os.makedirs(folder)
    unpack(arguments.zip, folder)
    recording = os.path.join(work, "sound.raw")
    tones = os.path.join(work, "tones.txt")
    env, program, stderr_path = start(wine, folder, work, {
        "SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": windows_path(recording), "QX_SDL_TONES": windows_path(tones)})
    try:
        window = find_window(env, program, seconds=60)
        shot_path = os.path.join(work, "window.ppm")

        def title_shown():
            shot = grab(env, arguments.xgrab, window, shot_path)
            return shot if not check_title(shot, title) else None

        if wait_for(title_shown, 15) is None:
            wrong = check_title(grab(env, arguments.xgrab, window, shot_path), title)
            raise Failure("the window does not show the title picture: %d of its pixels differ, the first at %s"
                          % (len(wrong), wrong[0]))
        print("the window shows the %d x %d title picture from beside quorvix.exe" % title[:2])

        xdotool(env, "windowfocus", "--sync", window, check=False)
        for key in ("b", "2", "Return"):
            xdotool(env, "key", "--clearmodifiers", key)
            time.sleep(0.3)

        def court_shown():
            shot = grab(env, arguments.xgrab, window, shot_path)
            return shot if not check_window(shot) else None

        if wait_for(court_shown, 15) is None:
            shot = grab(env, arguments.xgrab, window, shot_path)
            raise Failure("the window does not show the court and paddles:\n  " + "\n  ".join(check_window(shot)))
        print("after B, 2, Enter: the court and both paddles at their scaled places")

        # F12: the screen as a 320 x 200 picture in the user's Pictures folder. (The ball may
        # happen to cover a checked place: then take another.)
        problems = []
        for n in range(1, 6):
            xdotool(env, "key", "F12")
            png = os.path.join(wine.pictures, "quorvix-%d.png" % n)
            if not wait_for(lambda: os.path.isfile(png) and os.path.getsize(png) > 0, 5):
                raise Failure("F12 wrote no quorvix-%d.png into the Pictures folder (%s holds %s)"
                              % (n, wine.pictures, os.listdir(wine.pictures)))
            time.sleep(0.2)
            problems = check_png(png)
            if not problems:
                break
        if problems:
            raise Failure("F12's picture:\n  " + "\n  ".join(problems))
        print("F12 wrote %s into the user's Pictures folder" % os.path.basename(png))

        if not wait_for_serve(env, arguments.xgrab, window, shot_path, 40):
            raise Failure("no new ball was served within 40 s")
        print("F8 after the next serve: " + expect_end(env, program, window, "F8"))
    finally:
        stopped(program)
    # F12 tells where its picture went; nothing else may be on standard error.
    errors = [line for line in open(stderr_path).read().splitlines()
              if not re.fullmatch(r"quorvix: picture saved as .*quorvix-\d+\.png", line)]
    if errors:
        raise Failure("quorvix wrote on standard error: " + "\n".join(errors))
    check_sound(recording, tones)
    settings = os.path.join(wine.app_data(), "quorvix", "quorvix.ini")
    if not os.path.isfile(settings) or "window_width" not in open(settings).read():
        raise Failure("no settings file %s" % settings)
    print("the settings file is %%APPDATA%%\\quorvix\\quorvix.ini in the prefix (%s)"
          % os.path.relpath(settings, wine.prefix))


def wasapi(wine, arguments):
    work = os.path.join(arguments.work, "wasapi")
    folder = os.path.join(work, "quorvix")
    home = os.path.join(work, "home")
    os.makedirs(folder)
    os.makedirs(home)
    unpack(arguments.zip, folder)
    with open(os.path.join(home, ".asoundrc"), "w") as asoundrc:
        asoundrc.write("pcm.!default { type null }\n")
    env, program, stderr_path = start(wine, folder, work, {"HOME": home, "SDL_AUDIODRIVER": "wasapi"})
    try:
        window = find_window(env, program, seconds=60)
        time.sleep(2.0)
        if program.poll() is not None:
            raise Failure("quorvix ended with status %d" % program.returncode)
        xdotool(env, "windowfocus", "--sync", window, check=False)
        ending = expect_end(env, program, window, "F8")
    finally:
        stopped(program)
    errors = open(stderr_path).read().strip()
    if errors:
        raise Failure("with WASAPI on a null ALSA device quorvix wrote on standard error: " + errors)
    print("WASAPI on a null ALSA device: the sound opened; F8: " + ending)


def files(wine, arguments):
    work = os.path.join(arguments.work, "files")
    os.makedirs(work)
    result = subprocess.run(["wine", arguments.files_test, windows_path(work)], env=wine.env, capture_output=True,
                            text=True, timeout=60)
    print(result.stdout.rstrip())
    if result.returncode != 0:
        raise Failure("windows_files_test.exe ended with status %d: %s" % (result.returncode, result.stderr.strip()))


def run(arguments):
    title = read_png(arguments.title_png)
    shutil.rmtree(arguments.work, ignore_errors=True)
    os.makedirs(arguments.work)
    try:
        server, display = start_xvfb()
    except XvfbError as error:
        raise Failure(str(error))
    wine = Wine(os.path.join(arguments.work, "prefix"), os.path.join(arguments.work, "home"), display)
    try:
        wine.boot()
        scenarios = (("play", lambda: play(wine, arguments, title)), ("wasapi", lambda: wasapi(wine, arguments)),
                     ("files", lambda: files(wine, arguments)))
        for name, scenario in scenarios:
            started = time.monotonic()
            scenario()
            print("%s: passed in %.1f s" % (name, time.monotonic() - started))
    finally:
        wine.stop()
        stop_xvfb(server)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zip", required=True)
    parser.add_argument("--xgrab", required=True)
    parser.add_argument("--title-png", required=True)
    parser.add_argument("--files-test", required=True)
    parser.add_argument("--work", required=True)
    arguments = parser.parse_args()
    for name in ("zip", "xgrab", "title_png", "files_test", "work"):
        setattr(arguments, name, os.path.abspath(getattr(arguments, name)))
    try:
        return run(arguments)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1


if __name__ == "__main__":
    sys.exit(main())
