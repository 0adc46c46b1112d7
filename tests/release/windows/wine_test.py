#!/usr/bin/env python3
"""Tests of the Windows package under Wine, on an Xvfb display of their own.

The zip is unpacked into a fresh folder and quorvix.exe started from another,
empty, working directory (so the title file must come from beside the .exe),
in a Wine prefix and for a home made for this run, for a Windows user whose
name holds an accent, Cyrillic, CJK and a letter outside the BMP (so that
every folder of the user's is named so):

- package: the zip is one folder quorvix-VERSION-windows-x64/ with the
  program, its data, a README.txt with Windows line ends, the news of its
  version and every notice, and the SHA256SUMS beside it matches;
  the .exe's manifest asks for per-monitor DPI awareness and UTF-8, its icon
  has the usual sizes, its version information names the company and the
  copyright;

- play: the window shows the title picture, then after B, 2 and Enter the court
  and both paddles, and F12 writes the screen into the user's Pictures folder;
  after a miss and the next serve F8 ends the program with status 0 and nothing
  on standard error. The sound, on SDL's disk driver, holds the rally's tones
  at the pitch the game asked for (the tone timer's frequencies, as on Linux),
  every miss one sound of 219.8 ms to the sample, 220 Hz then 110 Hz,
  and the settings file has been written under the prefix's %APPDATA%;
- wasapi: with a private HOME whose .asoundrc is a null ALSA device, SDL's
  WASAPI driver opens (no "no audio device" line) and F8 ends with status 0;
- names: installed, started, configured and writing in folders with such
  names: the install folder, the working directory, --config, --data-dir
  (the only title file), the screenshot folder; F12's picture lands there and
  the title names it as Windows does, F9 keeps the settings in --config's
  file, a bad setting is logged beside it;
- messages: --version and --help on standard output (the settings file's
  folder named in UTF-8, the version on its first line, no online option or
  setting), an unknown option's usage with status 2, --host and --join saying
  that online play is not in this build, a replay that cannot be read shown
  in a message box, then kept in the log, and an error stop kept in the log
  with the file it was reading;
- files: the platform's Windows file calls (windows_files_test.exe).

wine_test.py --zip ZIP --xgrab PATH --title-png PNG --files-test EXE --work DIR
Exit status 0 passed, 1 failed.
"""

import array
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support", "x11"))
from end_to_end import main  # noqa: E402
from xvfb import XvfbError, start_xvfb, stop_xvfb  # noqa: E402
from xwindow import (  # noqa: E402
    PALETTE, Failure, check_png, check_window, close_to, find_window, grab, read_png, wait_for, wait_for_serve,
    window_pixel, xdotool)

PACKAGE_FILES = ["quorvix.exe", "SDL2.dll", "qxtitle.arr", "README.txt", "NEWS.md", "LICENSE.txt", "COPYRIGHT.txt",
                 "LICENSE-SDL2.txt", "LICENSE-mingw-w64.txt", "LICENSE-CLI11.txt", "LICENSE-stb.txt",
                 "LICENSE-font.txt"]
# The notices that must be there, each by a line of its own text.
NOTICES = {"LICENSE.txt": ["Permission is hereby granted"],
           "COPYRIGHT.txt": ["University of Cincinnati", "VileR", "stb_image_write", "stb_image (/usr/include"],
           "LICENSE-SDL2.txt": ["Sam Lantinga", "Files: src/libm/*", "Alan Ott, Signal 11 Software"],
           "LICENSE-mingw-w64.txt": ["Files: mingw-w64-libraries/winpthreads/*"],
           "LICENSE-CLI11.txt": ["BSD-3-clause"], "LICENSE-stb.txt": ["Sean Barrett"], "LICENSE-font.txt": ["VileR"]}
ICON_SIZES = [16, 24, 32, 48, 64, 256]
# Names outside any one code page: an accent, Cyrillic, CJK and a letter outside the BMP.
USER = "J\u00fcrgen-\u0416\u0443\u043a-\u65e5\u672c-\U0001d11e"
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
        # Wine names the Windows user, and the user's folders, after USER.
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        DISPLAY=display, WINEARCH="win64", HOME=home, USER=USER, LOGNAME=USER)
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

    def app_data(self, which="Roaming"):
        return os.path.join(self.prefix, "drive_c", "users", USER, "AppData", which)

    def run(self, arguments, cwd, timeout=60):
        return subprocess.run(["wine"] + arguments, cwd=cwd, env=self.env, capture_output=True, timeout=timeout)


def package_folder(zip_path):
    """quorvix-VERSION-windows-x64, from the zip's own name."""
    return os.path.basename(zip_path)[:-len(".zip")]


def unpack(zip_path, folder):
    """Unpacks the zip into folder; returns the folder it holds (quorvix.exe's)."""
    top = package_folder(zip_path)
    with zipfile.ZipFile(zip_path) as package:
        names = package.namelist()
        expected = [top + "/"] + [top + "/" + name for name in PACKAGE_FILES]
        if names != expected:
            raise Failure("the zip holds %s, expected %s" % (names, expected))
        package.extractall(folder)
    return os.path.join(folder, top)


def resources(exe, kind, work):
    """The resources of one type (wrestool's --type) of exe, each as bytes."""
    out = os.path.join(work, "resources-%s" % kind)
    os.makedirs(out)
    subprocess.run(["wrestool", "-x", "--raw", "--type=%s" % kind, "-o", out, exe], check=True, capture_output=True)
    found = []
    for name in sorted(os.listdir(out)):
        with open(os.path.join(out, name), "rb") as resource:
            found.append(resource.read())
    return found


def package(arguments):
    """The zip's layout, README.txt, notices, and the .exe's manifest, icon and version information."""
    work = os.path.join(arguments.work, "package")
    folder = unpack(arguments.zip, work)
    if not re.fullmatch(r"quorvix-\d+\.\d+(\.\d+)?-windows-x64", os.path.basename(folder)):
        raise Failure("the zip's folder %s is not quorvix-VERSION-windows-x64" % os.path.basename(folder))
    readme = open(os.path.join(folder, "README.txt"), "rb").read()
    if readme.count(b"\n") < 50 or readme.count(b"\n") != readme.count(b"\r\n"):
        raise Failure("README.txt has %d lines, %d of them with Windows line ends"
                      % (readme.count(b"\n"), readme.count(b"\r\n")))
    for words in (b"quorvix.exe", b"%APPDATA%\\quorvix\\quorvix.ini", b"%LOCALAPPDATA%\\quorvix\\replays",
                  b"Pictures", b"F12", b"LICENSE-SDL2.txt", b"NEWS.md", b"Online play", b"Windows build yet"):
        if words not in readme:
            raise Failure("README.txt does not mention %s" % words.decode())
    version = os.path.basename(folder).split("-")[1]
    if ("## Quorvix %s " % version).encode() not in open(os.path.join(folder, "NEWS.md"), "rb").read():
        raise Failure("NEWS.md has no section for version %s" % version)
    sums = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=os.path.dirname(arguments.zip),
                          capture_output=True, text=True)
    if sums.returncode != 0 or sums.stdout.strip() != "%s: OK" % os.path.basename(arguments.zip):
        raise Failure("SHA256SUMS beside the zip: %s" % (sums.stdout + sums.stderr).strip())
    for name, lines in NOTICES.items():
        text = open(os.path.join(folder, name), encoding="utf-8").read()
        for line in lines:
            if line not in text:
                raise Failure("%s lacks %r" % (name, line))
    print("the zip is the one folder %s/ with %s; README.txt has Windows line ends; SHA256SUMS matches"
          % (os.path.basename(folder), ", ".join(PACKAGE_FILES)))

    exe = os.path.join(folder, "quorvix.exe")
    manifests = resources(exe, 24, work)
    manifest = manifests[0].decode("utf-8") if manifests else ""
    for needed in ("<dpiAwareness", ">PerMonitorV2<", "<activeCodePage", ">UTF-8<"):
        if needed not in manifest:
            raise Failure("the manifest of quorvix.exe lacks %s:\n%s" % (needed, manifest))
    icons = resources(exe, 14, work)
    if len(icons) != 1:
        raise Failure("quorvix.exe has %d icons, expected 1" % len(icons))
    group = icons[0]
    sizes = sorted(group[6 + 14 * i] or 256 for i in range(int.from_bytes(group[4:6], "little")))
    if sizes != ICON_SIZES:
        raise Failure("the icon's sizes are %s, expected %s" % (sizes, ICON_SIZES))
    version = resources(exe, 16, work)[0].decode("utf-16-le", errors="replace")
    for field in ("CompanyName", "LegalCopyright"):
        value = re.search(field + "\x00+([^\x00]+)", version)
        if not value or not value.group(1).strip():
            raise Failure("the version information has no %s" % field)
        print("%s: %s" % (field, value.group(1)))
    print("the manifest asks for per-monitor DPI awareness (v2) and UTF-8; the icon has the sizes %s" % sizes)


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
    # Split at a quarter of a millisecond of quiet: tones that follow one another have none.
    runs = sounding_runs(samples, minimum_gap=12)
    if not runs:
        raise Failure("the recording (%d samples) is silent" % len(samples))
    expected = sorted(timer_frequency(hz) for hz in asked)
    for first, last in runs:
        # The start of each sound (the shortest tone, 0.5 ticks, is 1300 samples long).
        measured = frequency(samples, first, min(last, first + 1200))
        if not any(abs(measured - hz) <= hz * 0.02 for hz in expected):
            raise Failure("a sound at %.3f s is at %.1f Hz, none of the tones asked for (%s)"
                          % (first / SAMPLE_RATE, measured, ", ".join("%.1f" % hz for hz in expected)))
    # Every miss: 220 Hz then 110 Hz, two ticks each, one sound to the sample (an edge of the wave spreads
    # over one). Only a miss sounds 220 or 110 Hz, and its tones end their sound (the pause follows); bounce
    # tones of the same frame may come before them, joined.
    miss_length = 4 * TICK_S * SAMPLE_RATE
    bounce_length = 0.5 * TICK_S * SAMPLE_RATE
    misses = 0
    for first, last in runs:
        length = last - first + 1
        tail = frequency(samples, max(first, last - 1200), last - 20)
        if abs(tail - timer_frequency(220)) <= 220 * 0.02:
            raise Failure("a miss at %.3f s breaks off after its first tone" % (first / SAMPLE_RATE))
        if abs(tail - timer_frequency(110)) > 110 * 0.02:
            continue
        misses += 1
        start = last + 1 - miss_length
        high = frequency(samples, int(start + 0.05 * miss_length), int(start + 0.45 * miss_length))
        bounces = round((length - miss_length) / bounce_length)
        if (bounces < 0 or abs(length - miss_length - bounces * bounce_length) > 3
                or abs(high - timer_frequency(220)) > 220 * 0.02):
            raise Failure("a miss at %.3f s is %.4f s of sound, %.1f Hz before its 110 Hz; expected one sound of"
                          " %.4f s at 220 Hz then 110 Hz" % (first / SAMPLE_RATE, length / SAMPLE_RATE, high,
                                                             miss_length / SAMPLE_RATE))
    if misses == 0:
        raise Failure("no miss (220 Hz then 110 Hz, %.3f s) in the recording's %d sounds" % (4 * TICK_S, len(runs)))
    print("sound: %d tones, at the frequencies asked for; %d misses, each one sound of %.4f s, 220 Hz then 110 Hz"
          % (len(runs), misses, miss_length / SAMPLE_RATE))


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
    folder = unpack(arguments.zip, os.path.join(work, "quorvix"))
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
    if not os.path.isfile(settings) or "window_width" not in open(settings, encoding="utf-8").read():
        raise Failure("no settings file %s" % settings)
    if os.path.exists(os.path.join(wine.app_data(), "quorvix", "quorvix.log")):
        raise Failure("a run without warnings left a log beside the settings file")
    print("the settings file is %%APPDATA%%\\quorvix\\quorvix.ini in the prefix (%s), and no log beside it"
          % os.path.relpath(settings, wine.prefix))
    replays = os.path.join(wine.app_data("Local"), "quorvix", "replays")
    recorded = [name for name in os.listdir(replays) if name.endswith(".qxr")] if os.path.isdir(replays) else []
    if len(recorded) != 1:
        raise Failure("%%LOCALAPPDATA%%\\quorvix\\replays holds %s, expected one replay" % recorded)
    print("the game was recorded into %%LOCALAPPDATA%%\\quorvix\\replays\\%s" % recorded[0])


def wasapi(wine, arguments):
    work = os.path.join(arguments.work, "wasapi")
    folder = unpack(arguments.zip, os.path.join(work, "quorvix"))
    home = os.path.join(work, "home")
    os.makedirs(home)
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


def names(wine, arguments, title):
    """Every folder the program meets named outside any one code page."""
    work = os.path.join(arguments.work, "names")
    folder = unpack(arguments.zip, os.path.join(work, "Spiele \u00e9 \u0416 \u65e5\u672c \U0001d11e"))
    data = os.path.join(work, "Daten \u00fc \u042f \u4e2d\u6587 \U0001f600")
    os.makedirs(data)
    shutil.move(os.path.join(folder, "qxtitle.arr"), os.path.join(data, "qxtitle.arr"))
    cwd = os.path.join(work, "Arbeit \u00f8 \u0429 \ud55c\uad6d \U00010437")
    os.makedirs(cwd)
    shots = os.path.join(work, "Bilder \u00e0 \u042e \u5199\u771f \U0001f3ae")  # made by F12
    config = os.path.join(work, "cfg \u00fc \u0416 \u65e5\u672c \U0001d11e.ini")
    with open(config, "w", encoding="utf-8") as settings:
        settings.write("# chosen by the test\nscreenshot_folder = %s\nvolume = loud\n" % windows_path(shots))
    stderr_path = os.path.join(work, "stderr.txt")
    with open(stderr_path, "w") as stderr_file:
        program = subprocess.Popen(["wine", os.path.join(folder, "quorvix.exe"), "--config", windows_path(config),
                                    "--data-dir", windows_path(data)], cwd=cwd, env=dict(wine.env, SDL_AUDIODRIVER="dummy"),
                                   stdout=subprocess.DEVNULL, stderr=stderr_file)
    try:
        window = find_window(wine.env, program, seconds=60)
        shot_path = os.path.join(work, "window.ppm")
        if wait_for(lambda: not check_title(grab(wine.env, arguments.xgrab, window, shot_path), title), 15) is None:
            raise Failure("the window does not show the title picture from --data-dir")
        print("the title picture comes from --data-dir %s" % os.path.basename(data))
        xdotool(wine.env, "windowfocus", "--sync", window, check=False)
        xdotool(wine.env, "key", "F12")
        png = os.path.join(shots, "quorvix-1.png")
        if not wait_for(lambda: os.path.isfile(png) and open(png, "rb").read(8) == b"\x89PNG\r\n\x1a\n", 5):
            raise Failure("F12 wrote no quorvix-1.png into %s (%s holds %s)" % (shots, work, os.listdir(work)))
        shown = windows_path(png)
        named = wait_for(lambda: shown in xdotool(wine.env, "getwindowname", window, check=False), 5)
        if not named:
            raise Failure("the window's title %r does not name %s"
                          % (xdotool(wine.env, "getwindowname", window, check=False), shown))
        print("F12 wrote quorvix-1.png into the screenshot folder %s; the title names it" % os.path.basename(shots))
        xdotool(wine.env, "key", "F9")
        if not wait_for(lambda: "mute = on" in open(config, encoding="utf-8").read(), 5):
            raise Failure("F9 was not kept in --config's file:\n" + open(config, encoding="utf-8").read())
        print("F8: " + expect_end(wine.env, program, window, "F8"))
    finally:
        stopped(program)
    kept = open(config, encoding="utf-8").read()
    if "# chosen by the test" not in kept or windows_path(shots) not in kept:
        raise Failure("--config's file lost its lines:\n" + kept)
    expected = {os.path.basename(p) for p in (data, cwd, shots, config, stderr_path, shot_path)}
    expected |= {os.path.basename(config)[:-len(".ini")] + ".log", os.path.basename(os.path.dirname(folder))}
    found = set(os.listdir(work))
    if found != expected:
        raise Failure("the test's folder holds %s, expected %s" % (sorted(found - expected), sorted(expected - found)))
    if os.listdir(cwd):
        raise Failure("the working directory holds %s" % os.listdir(cwd))
    errors = open(stderr_path, encoding="utf-8").read()
    warning = " line 3: "
    if "picture saved as " + shown not in errors or warning not in errors:
        raise Failure("standard error does not name the picture and the bad volume:\n" + errors)
    log = os.path.join(work, os.path.basename(config)[:-len(".ini")] + ".log")
    if warning not in open(log, encoding="utf-8").read():
        raise Failure("the log beside the settings file lacks the bad volume:\n" + open(log, encoding="utf-8").read())
    print("F9 kept in %s with its own lines; the bad volume on standard error and in %s; nothing else written"
          % (os.path.basename(config), os.path.basename(log)))


def messages(wine, arguments):
    """The usage and versions on standard output, what ends the program in a message box and the log."""
    work = os.path.join(arguments.work, "messages")
    folder = unpack(arguments.zip, os.path.join(work, "quorvix"))
    exe = os.path.join(folder, "quorvix.exe")
    version = wine.run([exe, "--version"], work)
    if version.returncode != 0 or not re.fullmatch(rb"quorvix \d+\.\d+\s*", version.stdout):
        raise Failure("--version: status %d, %r" % (version.returncode, version.stdout))
    usage = wine.run([exe, "--help"], work)
    settings = "C:\\users\\%s\\AppData\\Roaming\\quorvix\\quorvix.ini" % USER
    text = usage.stdout.decode("utf-8", errors="replace")
    if usage.returncode != 0 or "--config" not in text or settings not in text:
        raise Failure("--help: status %d, it does not name %s:\n%s" % (usage.returncode, settings, text))
    # What the build lacks is not offered; the about line names the version.
    offered = [word for word in ("--host", "--room", "--join", "--relay", "relay =", "relay_page", "page_address")
               if word in text]
    if offered or not text.startswith("Quorvix %s, " % version.stdout.split()[1].decode()):
        raise Failure("--help offers %s, which this build lacks, or its first line does not name the version:\n%s"
                      % (offered, text))
    wrong = wine.run([exe, "--no-such-option"], work)
    if wrong.returncode != 2 or b"--no-such-option" not in wrong.stderr or b"--config" not in wrong.stderr:
        raise Failure("an unknown option: status %d, %r" % (wrong.returncode, wrong.stderr[:300]))
    print("--version, --help (naming %s, the version, no online play) on standard output; an unknown option's "
          "usage with status 2" % settings)
    # The zip has no relay client: online play says so plainly.
    for online in (["--host"], ["--join", "7K2Q-XM9D-4RTB-0WZH"]):
        refused = wine.run([exe, *online], work)
        if refused.returncode != 2 or b"online play is not in this build" not in refused.stderr:
            raise Failure("%s: status %d, %r" % (online[0], refused.returncode, refused.stderr[:300]))
    print("--host and --join: \"online play is not in this build\", status 2")

    # As on a machine where quorvix never ran: its folder there is made for the log.
    shutil.rmtree(os.path.join(wine.app_data(), "quorvix"), ignore_errors=True)
    missing = windows_path(os.path.join(work, "nicht da \u00fc \u0416 \U0001d11e.qxr"))
    program = subprocess.Popen(["wine", exe, "--replay", missing], cwd=work, env=wine.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        box = find_window(wine.env, program, seconds=60)
        xdotool(wine.env, "windowfocus", "--sync", box, check=False)
        time.sleep(0.5)
        xdotool(wine.env, "key", "--window", box, "Return")
        status = program.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("the message box did not close on Return")
    finally:
        stopped(program)
    said = program.stderr.read().decode("utf-8", errors="replace")
    if status != 2 or missing not in said:
        raise Failure("a replay that cannot be read: status %d, %r" % (status, said))
    log = os.path.join(wine.app_data(), "quorvix", "quorvix.log")
    if not os.path.isfile(log) or missing not in open(log, encoding="utf-8").read():
        raise Failure("the log %s does not hold what ended the program" % log)
    print("a replay that cannot be read: a message box, closed with Return, status 2, the line in "
          "%APPDATA%\\quorvix\\quorvix.log")

    # An error stop (a broken title file in the working directory) stays in the window until a key, and the
    # log keeps it with the file it was reading.
    stop = os.path.join(work, "error stop")
    os.makedirs(stop)
    with open(os.path.join(stop, "qxtitle.arr"), "wb") as broken:
        broken.write(b"not a title picture")
    program = subprocess.Popen(["wine", exe], cwd=stop, env=wine.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    line = "Bad file mode in line 11012 (reading %s)" % windows_path(os.path.join(stop, "qxtitle.arr"))
    kept = lambda: os.path.isfile(log) and line in open(log, encoding="utf-8").read()  # noqa: E731
    try:
        window = find_window(wine.env, program, seconds=60)
        if not wait_for(kept, 30):
            raise Failure("the log does not keep the error stop %r: %r"
                          % (line, open(log, encoding="utf-8").read() if os.path.isfile(log) else None))
        # A key sent before Wine has given the window its focus is lost: it is sent again until one arrives.
        status = None
        deadline = time.monotonic() + 60
        while status is None and time.monotonic() < deadline:
            xdotool(wine.env, "windowfocus", "--sync", window, check=False)
            xdotool(wine.env, "key", "--window", window, "space")
            try:
                status = program.wait(timeout=3)
            except subprocess.TimeoutExpired:
                pass
        if status is None:
            raise Failure("the error stop did not end on a key")
    finally:
        stopped(program)
    if status != 1:
        raise Failure("the error stop ended with status %d, expected 1" % status)
    print("an error stop: status 1 after a key, %r in the log" % line)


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
        scenarios = (("package", lambda: package(arguments)), ("play", lambda: play(wine, arguments, title)),
                     ("names", lambda: names(wine, arguments, title)), ("messages", lambda: messages(wine, arguments)),
                     ("wasapi", lambda: wasapi(wine, arguments)), ("files", lambda: files(wine, arguments)))
        for name, scenario in scenarios:
            started = time.monotonic()
            scenario()
            print("%s: passed in %.1f s" % (name, time.monotonic() - started))
    finally:
        wine.stop()
        stop_xvfb(server)
    return 0


if __name__ == "__main__":
    main(__doc__, run, ("zip", "xgrab", "title_png", "files_test", "work"))
