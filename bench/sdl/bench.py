#!/usr/bin/env python3
"""The window host's processor time under Xvfb, beside the smallest SDL2 program that does as much.

Measures the CPU time (user + system, all threads) that quorvix uses in 10 s
while a prompt waits (the menu) and in 10 s of play (two players, speed 0, so
the ball runs, misses and is served again), and the same for
qx_sdl_bench_minimal: a window of the same size with the renderer quorvix
chose (SDL's software renderer under Xvfb, where OpenGL is only emulated)
presenting a 320 x 200 streaming picture enlarged to the window at the rate
quorvix presented in that phase.
Prints both and their ratio. A benchmark, not a test: it fails only when it
cannot run.

bench.py --quorvix PATH --minimal PATH --title FILE [--seconds 10]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support", "x11"))
from xvfb import XvfbError, start_xvfb, stop_xvfb  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User + system time of a process and all its threads, in seconds."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def xdotool(env, *arguments):
    return subprocess.run(["xdotool", *arguments], env=env, capture_output=True, text=True, timeout=20).stdout.strip()


def wait_window(env, name, program):
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        if program.poll() is not None:
            sys.exit("bench: %s ended early with status %d" % (name, program.returncode))
        found = xdotool(env, "search", "--name", "^%s$" % name)
        if found:
            return found.split()[0]
        time.sleep(0.1)
    sys.exit("bench: no window %s" % name)


def renderer_of(stats_path):
    """The renderer quorvix chose, from its stats file's "# renderer NAME" line."""
    with open(stats_path) as stats:
        for line in stats:
            if line.startswith("# renderer "):
                return line.split()[2]
    return "accelerated"


def presents_between(stats_path, start_us, end_us):
    """Presents per second between two program times, from quorvix's stats lines."""
    with open(stats_path) as stats:
        lines = [tuple(map(int, line.split())) for line in stats if len(line.split()) == 2]
    before = [line for line in lines if line[0] <= start_us]
    after = [line for line in lines if line[0] >= end_us]
    first = before[-1] if before else lines[0]
    last = after[0] if after else lines[-1]
    if last[0] <= first[0]:
        return 0.0
    return (last[1] - first[1]) * 1e6 / (last[0] - first[0])


def measure(pid, seconds):
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return cpu_seconds(pid) - start_cpu, time.monotonic() - start


def run_quorvix(arguments, env, work):
    stats_path = os.path.join(work, "stats.txt")
    quorvix_env = dict(env, QX_SDL_STATS=stats_path)
    # A settings file of its own: the defaults, whatever the player chose.
    program = subprocess.Popen([arguments.quorvix, "--config", os.path.join(work, "quorvix.ini")], cwd=work,
                               env=quorvix_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started = time.monotonic()
    window = wait_window(env, "Quorvix", program)
    xdotool(env, "windowfocus", "--sync", window)
    time.sleep(2)  # the title, then the menu's prompt waits

    results = {}
    phase_start = (time.monotonic() - started) * 1e6
    cpu, wall = measure(program.pid, arguments.seconds)
    results["prompt"] = (cpu, wall, (phase_start, phase_start + wall * 1e6))

    for key in ("b", "2", "Return"):  # begin, two players, speed 0
        xdotool(env, "key", key)
        time.sleep(0.3)
    time.sleep(1)
    phase_start = (time.monotonic() - started) * 1e6
    cpu, wall = measure(program.pid, arguments.seconds)
    results["play"] = (cpu, wall, (phase_start, phase_start + wall * 1e6))

    xdotool(env, "key", "F8")
    try:
        program.wait(timeout=5)
    except subprocess.TimeoutExpired:
        program.kill()
        sys.exit("bench: quorvix did not end after F8")
    # Program time starts a little after the process; the stats lines are close enough.
    rates = {}
    for phase, (cpu, wall, (start_us, end_us)) in results.items():
        rates[phase] = presents_between(stats_path, start_us, end_us)
    return results, rates, renderer_of(stats_path)


def run_minimal(arguments, env, rate, renderer):
    program = subprocess.Popen([arguments.minimal, str(arguments.seconds + 4), "%.3f" % rate, renderer], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_window(env, "Quorvix minimal", program)
    time.sleep(2)
    cpu, wall = measure(program.pid, arguments.seconds)
    program.wait(timeout=30)
    return cpu, wall


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quorvix", required=True)
    parser.add_argument("--minimal", required=True)
    parser.add_argument("--title", required=True)
    parser.add_argument("--seconds", type=float, default=10)
    arguments = parser.parse_args()
    for name in ("quorvix", "minimal", "title"):
        setattr(arguments, name, os.path.abspath(getattr(arguments, name)))
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            sys.exit("bench: %s is not installed" % tool)

    try:
        server, display = start_xvfb()
    except XvfbError as error:
        sys.exit("bench: %s" % error)
    work = tempfile.mkdtemp(prefix="quorvix-bench-")
    try:
        shutil.copy(arguments.title, os.path.join(work, "qxtitle.arr"))
        env = dict(os.environ, DISPLAY=display)
        env.pop("WAYLAND_DISPLAY", None)
        # A sound thread that runs as with a real device, silently.
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        results, rates, renderer = run_quorvix(arguments, env, work)
        print("Processor time in %g s under Xvfb (user + system, all threads), both with the %s renderer:"
              % (arguments.seconds, renderer))
        print("%-8s %12s %14s %16s %8s" % ("phase", "quorvix", "presents/s", "minimal SDL2", "ratio"))
        for phase in ("prompt", "play"):
            cpu, wall, _ = results[phase]
            minimal_cpu, minimal_wall = run_minimal(arguments, env, rates[phase], renderer)
            ratio = "%.2f" % (cpu / minimal_cpu) if minimal_cpu > 0 else ("inf" if cpu > 0 else "1.00")
            print("%-8s %10.2f s %14.1f %14.2f s %8s" % (phase, cpu, rates[phase], minimal_cpu, ratio))
            sys.stdout.flush()
        print("(processor time is counted in 1/%d s; SDL_AUDIODRIVER=%s)" % (TICKS, env["SDL_AUDIODRIVER"]))
    finally:
        stop_xvfb(server)
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
