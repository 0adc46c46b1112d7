#!/usr/bin/env python3
"""End-to-end test of the window's online games in a real X server (Xvfb), through a real relay.

The relay is nats-server with the project's configuration on free loopback
ports (qx_test_relay, the fixture of the runner's online test); the other side
is the runner (quorvix-headless) with a script of its own keys.

With --scenario host a window started with --host prints its room's code, the
window's command and the page's link on standard output, and shows the code in
its title and on a waiting screen; Esc ends that wait at once. A second
window's room is joined by a runner, and the window reaches play by its own
keys (B, 2, Enter): the guest's paddle keys must move player 2's paddle in the
window's picture while player 1's stays; the runner's end must tell the window
"The other player has left", whose game goes on until F8. The checks of both
recordings must be equal, and the window's recording must play whole in a
runner.

With --scenario guest a runner hosts a room (its menu keys, from 10:20:30) and
a window joins it by the code as typed (lower case, no dashes): the window's
paddle keys must reach the runner's recording as player 2's, its Pause must
tell the runner "The other player paused", and its F8 must end it with status
0 and tell the runner "The other player has left", which plays on alone to its
script's end. The window's recording starts from the host's time of day, and
the checks of both are equal.

With --scenario watch two runners play a match in real time, and once the
host's recording has reached its tenth second a window watches it by the watch
code the host printed: it catches up, follows the match live and ends by
itself where the host's program ended, with status 0 (every check and the end
compared), its own recording ending where the host's does with the same hash.
In the host scenario a runner watches the window's match by the room's code
and ends the same way where the window's recording ends.

online_e2e_test.py --quorvix PATH --headless PATH --relay PATH --title FILE --xgrab PATH --scenario host|guest|watch
Exit status 0 passed, 1 failed, 77 skipped (no Xvfb, xdotool or nats-server).
"""

import glob
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests", "support", "x11"))
from end_to_end import main  # noqa: E402
from xvfb import XvfbError, start_xvfb, stop_xvfb  # noqa: E402
from xwindow import (  # noqa: E402
    COURT_CORNERS, COURT_SIDES, PADDLES, Failure, check_window, close_to, find_window, grab, wait_for, window_pixel,
    xdotool)

SKIP = 77


class Run:
    """The processes of one scenario, ended whatever happens."""

    def __init__(self, arguments, work, env):
        self.arguments = arguments
        self.work = work
        self.env = env
        self.processes = []

    def start(self, command, name, cwd=None, stdin=None):
        out = open(os.path.join(self.work, name + ".out"), "w")
        err = open(os.path.join(self.work, name + ".err"), "w")
        process = subprocess.Popen(command, cwd=cwd or self.work, env=self.env, stdout=out, stderr=err,
                                   stdin=stdin if stdin is not None else subprocess.DEVNULL, text=True)
        self.processes.append(process)
        return process

    def text(self, name, kind="err"):
        with open(os.path.join(self.work, "%s.%s" % (name, kind))) as file:
            return file.read()

    def relay(self):
        relay = subprocess.Popen([self.arguments.relay], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.processes.append(relay)
        line = relay.stdout.readline().split()
        if not line:
            raise Failure("the relay did not start")
        return line[0]

    def window(self, name, *options):
        program = self.start([self.arguments.quorvix, *options], name)
        window = find_window(self.env, program, name="^Quorvix")
        xdotool(self.env, "windowfocus", "--sync", window, check=False)
        return program, window

    def runner(self, name, script, *options):
        """A runner recording into its folder's game.qxr; script None: read from its standard input (a pipe)."""
        folder = os.path.join(self.work, name)
        os.mkdir(folder)
        shutil.copy(self.arguments.title, os.path.join(folder, "qxtitle.arr"))
        command = [self.arguments.headless, *options, "--record", "game.qxr"]
        if script is None:
            return self.start(command, name, cwd=folder, stdin=subprocess.PIPE)
        with open(os.path.join(folder, "script.txt"), "w") as file:
            file.write(script)
        return self.start(command + ["script.txt"], name, cwd=folder)

    def end(self):
        # SIGTERM first: the relay stops its nats-server on it.
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
        for process in self.processes:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def title(env, window):
    return xdotool(env, "getwindowname", window, check=False)


def wait_for_text(run, name, text, seconds, kind="err"):
    if not wait_for(lambda: text in run.text(name, kind), seconds):
        raise Failure("no %r from %s within %d s; it wrote %r" % (text, name, seconds, run.text(name, kind)))


def ended(program, seconds, what):
    try:
        return program.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        raise Failure("%s did not end within %d s" % (what, seconds))


def keys(env, *names, gap=0.3):
    for name in names:
        xdotool(env, "key", "--clearmodifiers", name)
        time.sleep(gap)


def lines_of(path, kind):
    with open(path) as file:
        return [line.split() for line in file if line.startswith(kind + " ")]


def same_checks(first, second, what):
    """The checks of both recordings for the seconds both have, but the last of the shorter, are equal."""
    one = lines_of(first, "check")
    two = lines_of(second, "check")
    both = min(len(one), len(two)) - 1
    if both < 4:
        raise Failure("%s: too few checks to compare (%d and %d)" % (what, len(one), len(two)))
    for a, b in zip(one[:both], two[:both]):
        if a != b:
            raise Failure("%s: the checks differ: %s and %s" % (what, " ".join(a), " ".join(b)))
    return both


def window_replay(home):
    found = glob.glob(os.path.join(home, ".local", "share", "quorvix", "replays", "*.qxr"))
    if len(found) != 1:
        raise Failure("the window made %d replays, expected 1: %s" % (len(found), found))
    return found[0]


def clock_after(clock, seconds):
    hours, minutes, secs = map(int, clock.split(":"))
    total = (hours * 3600 + minutes * 60 + secs + seconds) % 86400
    return "%02d:%02d:%02d" % (total // 3600, total // 60 % 60, total % 60)


def returning_serve(run, clock):
    """The first whole second at least 4 s after clock from which a game, begun then with player 1's paddle left
    at home, has player 1 return the first ball, so that player 2's turn comes: its distance from clock in seconds.
    (Only the active player's paddle moves; the time of day the game begins at seeds the serve.)"""
    folder = os.path.join(run.work, "serves")
    os.makedirs(folder, exist_ok=True)
    shutil.copy(run.arguments.title, os.path.join(folder, "qxtitle.arr"))
    script = "key b\nkey 2\nkey 0 Enter\n" + "".join("wait 200\nstate s%d.json\n" % i for i in range(30))
    for first in range(4, 124, 8):
        batch = {}
        for distance in range(first, first + 8):
            where = os.path.join(folder, str(distance))
            os.makedirs(where, exist_ok=True)
            shutil.copy(os.path.join(folder, "qxtitle.arr"), where)
            batch[distance] = subprocess.Popen(
                [run.arguments.headless, "--clock", clock_after(clock, distance)], cwd=where,
                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
            batch[distance].stdin.write(script)
            batch[distance].stdin.close()
        for process in batch.values():
            process.wait(timeout=30)
        for distance in sorted(batch):
            states = glob.glob(os.path.join(folder, str(distance), "s*.json"))
            if any('"activePlayer":2' in open(state).read() for state in states):
                return distance
    raise Failure("no game begun in the 2 minutes after %s has player 1 return the first ball from home" % clock)


def places_hold(shot, places):
    return all(close_to(window_pixel(shot, x, y)[0], colour) for (x, y), colour in places)


def host(run):
    env, arguments = run.env, run.arguments
    relay = run.relay()

    # Waiting for a guest: the code and the links printed, shown, and Esc gives up at once.
    waiting, window = run.window("waiting", "--host", "--relay", relay)
    wait_for_text(run, "waiting", "watchers watch with", 10, kind="out")
    out = run.text("waiting", "out")
    code = out.split("online game in room ", 1)[1].split()[0]
    expected = ["quorvix --join %s --relay %s" % (code, relay), "quorvix --watch ",
                "http://localhost:8000/#join=%s&relay=ws://127.0.0.1:4223" % code, "http://localhost:8000/#watch=",
                "its page http://localhost:8000/ is a guess", "its relay ws://127.0.0.1:4223 is a guess"]
    for text in expected:
        if text not in out:
            raise Failure("--host printed %r, without %r" % (out, text))
    if not wait_for(lambda: "room " + code in title(env, window), 5):
        raise Failure("the waiting window's title is %r, without the room's code" % title(env, window))
    shot = grab(env, arguments.xgrab, window, os.path.join(run.work, "window.ppm"))
    if places_hold(shot, [((x, y), 0) for x in range(320) for y in (89, 91, 93)]):
        raise Failure("the waiting window shows nothing in its middle")
    pressed = time.monotonic()
    xdotool(env, "key", "Escape")
    status = ended(waiting, 5, "the waiting window after Esc")
    if status != 0 or time.monotonic() - pressed > 1.0:
        raise Failure("Esc while waiting: status %d after %.2f s" % (status, time.monotonic() - pressed))
    print("--host: room %s printed with the window's command and the page's links to join and watch (its guesses "
          "said), shown while waiting; Esc ended it" % code)

    # A relay that is not there is said on the picture and in the title, until a key.
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        nowhere = "nats://127.0.0.1:%d" % probe.getsockname()[1]
    alone, window = run.window("nowhere", "--join", "7K2Q-XM9D-4RTB-0WZH", "--relay", nowhere)
    said = "the relay %s did not answer" % nowhere
    if not wait_for(lambda: said in title(env, window), 20):
        raise Failure("the window's title is %r, without %r" % (title(env, window), said))
    shot = grab(env, arguments.xgrab, window, os.path.join(run.work, "window.ppm"))
    if places_hold(shot, [((x, y), 0) for x in range(320) for y in range(80, 120)]):
        raise Failure("the window shows nothing in its middle")
    if alone.poll() is not None:
        raise Failure("the window ended (status %d) before the player read why" % alone.returncode)
    xdotool(env, "key", "space")
    if ended(alone, 5, "the window after a key") != 1 or said not in run.text("nowhere"):
        raise Failure("no relay: status %d, %r" % (alone.returncode, run.text("nowhere")))
    print("a relay that is not there: said on the picture and in the title until a key (status 1)")

    # A runner joins the next room. The window's B and 2 begin a two-player game; the guest gives the speed at a
    # time of day whose serve comes back to player 1's paddle at home, and then presses W (up) as player 2.
    program, window = run.window("window", "--host", "--relay", relay)
    wait_for_text(run, "window", "online game in room ", 10, kind="out")
    code = run.text("window", "out").split("online game in room ", 1)[1].split()[0]
    guest = run.runner("guest", None, "--join", code, "--relay", relay)
    guest.stdin.write("wait 100\n")
    guest.stdin.flush()
    if not wait_for(lambda: "online as player 1" in title(env, window), 10):
        raise Failure("the window did not start the game: its title is %r" % title(env, window))
    # A watcher by the room's code, from the match's start.
    watcher = run.runner("watcher", "", "--watch", code, "--relay", relay)
    keys(env, "b", "2")
    recording = os.path.join(run.work, "guest", "game.qxr")
    if not wait_for(lambda: os.path.isfile(recording) and lines_of(recording, "clock"), 10):
        raise Failure("the guest's recording has no time of day")
    start = lines_of(recording, "clock")[0][1]
    distance = returning_serve(run, start)
    print("the game began at %s: its serve %d s later comes back to player 1's paddle at home" % (start, distance))
    guest.stdin.write("wait %d\nkey 0 Enter\nwait 1000\n" % (distance * 1000 - 100) + "wait 100\nkey w\n" * 60
                      + "wait 3000\n")
    guest.stdin.close()
    shot_path = os.path.join(run.work, "window.ppm")
    if not wait_for(lambda: not check_window(grab(env, arguments.xgrab, window, shot_path)), distance + 10):
        raise Failure("the window does not show the court and both paddles at their places:\n  "
                      + "\n  ".join(check_window(grab(env, arguments.xgrab, window, shot_path))))
    court = [(place, 3) for place in COURT_CORNERS + COURT_SIDES]
    player1 = [place for place in PADDLES if place[1] == 1]
    player2 = [place for place in PADDLES if place[1] == 2]

    def player2_moved():
        shot = grab(env, arguments.xgrab, window, shot_path)
        return places_hold(shot, court + player1) and not places_hold(shot, player2)
    if not wait_for(player2_moved, 15, step=0.05):
        raise Failure("the guest's paddle keys never moved player 2's paddle in the window")
    print("the court shown; the guest's W moved player 2's paddle in the window while player 1's stayed")

    wait_for_text(run, "window", "The other player has left", 30)
    if ended(guest, 10, "the guest") != 0:
        raise Failure("the guest ended with status %d: %s" % (guest.returncode, run.text("guest")))
    time.sleep(1.0)
    if program.poll() is not None:
        raise Failure("the window ended (status %d) when the guest left" % program.returncode)
    xdotool(env, "key", "F8")
    if ended(program, 10, "the window after F8") != 0:
        raise Failure("F8: the window ended with status %d" % program.returncode)
    print("the guest's end: \"The other player has left\" in the window, which went on until F8 (status 0)")

    recording = window_replay(env["HOME"])
    if ended(watcher, 15, "the watcher") != 0:
        raise Failure("the watcher ended with status %d: %s" % (watcher.returncode, run.text("watcher")))
    if lines_of(recording, "end") != lines_of(os.path.join(run.work, "watcher", "game.qxr"), "end"):
        raise Failure("the watcher's recording does not end as the window's")
    print("a runner watching by the room's code ended where the window's match did, every check equal")
    both = same_checks(recording, os.path.join(run.work, "guest", "game.qxr"), "the window and the guest")
    replayed = subprocess.run([arguments.headless, "--replay", recording], cwd=os.path.join(run.work, "guest"),
                              capture_output=True, text=True, timeout=60)
    if replayed.returncode != 0:
        raise Failure("the window's recording played in a runner: status %d, %s"
                      % (replayed.returncode, replayed.stderr))
    print("%d checks equal on both sides; the window's recording plays whole in a runner" % both)
    return 0


def guest(run):
    env, arguments = run.env, run.arguments
    relay = run.relay()
    code = "7K2Q-XM9D-4RTB-0WZH"
    script = "key b\nkey 2\nkey 0 Enter\nwait 60000\nstate state.json\n"
    hosting = run.runner("host", script, "--host", "--room", code, "--relay", relay, "--clock", "10:20:30")
    wait_for_text(run, "host", "room " + code, 10)
    program, window = run.window("window", "--join", code.replace("-", "").lower(), "--relay", relay)
    if not wait_for(lambda: "online as player 2" in title(env, window), 10):
        raise Failure("the window did not join: its title is %r, %s" % (title(env, window), run.text("window")))
    shot_path = os.path.join(run.work, "window.ppm")
    if not wait_for(lambda: not check_window(grab(env, arguments.xgrab, window, shot_path)), 10):
        raise Failure("the window does not show the host's game in play")
    keys(env, "w", "w", "x", "d", "a", "w", gap=0.15)
    keys(env, "Pause", gap=0.1)
    wait_for_text(run, "host", "The other player paused", 5)
    keys(env, "q")
    print("joined by the typed code; the window's keys went to the game; its Pause held the runner")
    time.sleep(6)
    pressed = time.monotonic()
    xdotool(env, "key", "F8")
    status = ended(program, 10, "the window after F8")
    if status != 0:
        raise Failure("F8: the window ended with status %d" % status)
    wait_for_text(run, "host", "The other player has left", 5)
    if ended(hosting, 30, "the runner alone") != 0:
        raise Failure("the runner ended with status %d: %s" % (hosting.returncode, run.text("host")))
    print("F8 ended the window (%.2f s) and told the runner, which played on alone to its end"
          % (time.monotonic() - pressed))

    recording = window_replay(env["HOME"])
    host_recording = os.path.join(run.work, "host", "game.qxr")
    if ["clock", "10:20:30"] not in lines_of(recording, "clock"):
        raise Failure("the window's recording does not start from the host's time of day")
    window_keys = [line[2] for line in lines_of(host_recording, "key")]
    for key in ("i", ",", "l", "j"):
        if key not in window_keys:
            raise Failure("the runner's recording lacks the window's paddle key as player 2's %r: %s"
                          % (key, window_keys))
    both = same_checks(recording, host_recording, "the window and the host")
    print("the window's paddle keys are player 2's in the runner's recording; %d checks equal" % both)
    return 0


def watch(run):
    env = run.env
    relay = run.relay()
    paddle = "".join("wait 150\nkey %s\n" % ("a" if i % 4 == 0 else "d") for i in range(100))
    hosting = run.runner("host", "key b\nkey 2\nkey 0 Enter\n" + paddle + "wait 500\n", "--host", "--relay", relay,
                         "--real-time")
    wait_for_text(run, "host", "watch code ", 10)
    code = run.text("host").split("room ", 1)[1].split()[0]
    watch_code = run.text("host").split("watch code ", 1)[1].split()[0]
    guest = run.runner("guest", paddle + "wait 4000\n", "--join", code, "--relay", relay, "--real-time")
    recording = os.path.join(run.work, "host", "game.qxr")
    if not wait_for(lambda: os.path.isfile(recording) and lines_of(recording, "check")[9:], 60):
        raise Failure("the host's recording never reached its tenth second: %s" % run.text("host"))
    program, window = run.window("window", "--watch", watch_code, "--relay", relay)
    if not wait_for(lambda: "watching live" in title(env, window), 15):
        raise Failure("the window is not watching the match: its title is %r, %s" % (title(env, window),
                                                                                   run.text("window")))
    print("a window watches the match by its watch code %s, joined at its tenth second" % watch_code)
    for process, name in ((hosting, "the host"), (guest, "the guest")):
        if ended(process, 60, name) != 0:
            raise Failure("%s ended with status %d" % (name, process.returncode))
    status = ended(program, 30, "the watching window")
    if status != 0:
        raise Failure("the watching window ended with status %d: %s" % (status, run.text("window")))
    watched = window_replay(env["HOME"])
    if lines_of(watched, "end") != lines_of(recording, "end"):
        raise Failure("the window's recording ends %s, the host's %s" % (lines_of(watched, "end"),
                                                                        lines_of(recording, "end")))
    both = same_checks(watched, os.path.join(run.work, "guest", "game.qxr"), "the watcher and the guest")
    print("the window followed the match to its end by itself (status 0); its recording ends as the host's, %d "
          "checks equal to the guest's" % both)
    return 0


def run_scenario(arguments):
    for tool in ("Xvfb", "xdotool", "nats-server"):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed (./test.sh installs it)" % tool)
            return SKIP
    try:
        server, display = start_xvfb()
    except XvfbError as error:
        raise Failure(str(error))
    work = tempfile.mkdtemp(prefix="quorvix-online-e2e-")
    run = None
    try:
        shutil.copy(arguments.title, os.path.join(work, "qxtitle.arr"))
        home = os.path.join(work, "home")
        os.mkdir(home)
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", HOME=home)
        for name in ("WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            env.pop(name, None)
        run = Run(arguments, work, env)
        return {"host": host, "guest": guest, "watch": watch}[arguments.scenario](run)
    finally:
        if run is not None:
            run.end()
        stop_xvfb(server)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(__doc__, run_scenario, ("quorvix", "headless", "relay", "title", "xgrab"),
         options=lambda parser: parser.add_argument("--scenario", choices=("host", "guest", "watch"), required=True))
