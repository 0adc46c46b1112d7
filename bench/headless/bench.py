"""Processor time per frame of quorvix-headless in a long run of frames.

Each run plays the same steady script: into a one-player game at speed 0, then
frames in commands of 5000 (each well under the 600 s of program time a frames
command may wait for a frame), nothing else. A run's processor time (user and
system) less that of a run that only reaches play, over the frames, is its cost
per frame; the median of the runs is the figure. With several runners their
runs take turns, so that a busy machine weighs on all of them alike.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

FRAMES = 200_000
CHUNK = 5000
INTO_PLAY = "key b\nkey 1\nkey 0 Enter\n"


def processor_seconds(runner, script, workdir):
    """Run the runner on the script; its user and system time in seconds."""
    with open(os.devnull, "wb") as devnull:
        process = subprocess.Popen([runner, "--clock", "10:00:00", script], cwd=workdir, stdout=devnull)
        _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{runner} failed on {script} (exit {os.waitstatus_to_exitcode(status)})")
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runner", action="append", required=True, help="a quorvix-headless to measure")
    parser.add_argument("--runs", type=int, default=9)
    args = parser.parse_args()
    args.runner = [os.path.abspath(runner) for runner in args.runner]

    with tempfile.TemporaryDirectory(prefix="qx-bench-") as workdir:
        play = os.path.join(workdir, "play.txt")
        with open(play, "w") as file:
            file.write(INTO_PLAY + f"frames {CHUNK}\n" * (FRAMES // CHUNK))
        start = os.path.join(workdir, "start.txt")
        with open(start, "w") as file:
            file.write(INTO_PLAY + "frames 1\n")

        played = {runner: [] for runner in args.runner}
        started = {runner: [] for runner in args.runner}
        for _ in range(args.runs):
            for runner in args.runner:
                played[runner].append(processor_seconds(runner, play, workdir))
                started[runner].append(processor_seconds(runner, start, workdir))

    print(f"{FRAMES} frames of one-player play at speed 0, {args.runs} runs each")
    medians = []
    for runner in args.runner:
        per_frame = sorted((p - statistics.median(started[runner])) / FRAMES * 1e6 for p in played[runner])
        median = statistics.median(per_frame)
        medians.append(median)
        print(f"  {median:.2f} us per frame (runs {per_frame[0]:.2f} to {per_frame[-1]:.2f})  {runner}")
    for runner, median in zip(args.runner[1:], medians[1:]):
        print(f"  the first runner takes {medians[0] / median:.2f} times the time of {runner}")


if __name__ == "__main__":
    main()
