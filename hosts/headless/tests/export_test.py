#!/usr/bin/env python3
"""The runner's exports of a short rally, read back with FFmpeg's own tools: the video's streams and
their length, the wall flashes each in exactly one frame, the tones' frequencies at their times in
the sound; the GIF's four colours, its delays adding up to the run and the flashes in it."""
import argparse
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SCREEN_W, SCREEN_H = 320, 200
CYAN = (0x55, 0xFF, 0xFF)
PALETTE = [(0x00, 0x00, 0x00), CYAN, (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0xFF)]
# Into play, two players at the default speed, no paddle moved: the ball bounces off the walls.
INTO_PLAY = "key b\nkey 2\nkey 0 Enter\n"
RUN_MS = 6000
SCRIPT = INTO_PLAY + "wait %d\nstate end.json\n" % RUN_MS
RATE = 48000

failures = []



def export_helper_of(parent):
    """The pid of the export helper that process parent started, or None."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                command = cmdline.read()
        except OSError:
            continue
        if int(fields[1]) == parent and b"quorvix-headless-export" in command:
            return int(entry)
    return None


def process_alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False

def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, file=sys.stderr)
    return condition


def run(command, **kwargs):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs).stdout


def timer_hz(hz):
    """The frequency the tone generator plays for a requested one (the timer's whole divisor)."""
    return 1193182.0 / math.floor(1193182.0 / hz + 0.5)


def lit_flash_pixels(frame, width=SCREEN_W, block_w=1, block_h=1):
    """Cyan pixels on the four flash lines outside the front outline, in an RGB frame whose screen
    pixels are blocks of block_w by block_h, each read at its middle."""

    def cyan(x, y):
        i = ((y * block_h + block_h // 2) * width + x * block_w + block_w // 2) * 3
        r, g, b = frame[i], frame[i + 1], frame[i + 2]
        return r < 150 and g > 200 and b > 200

    lit = sum(cyan(14, y) + cyan(304, y) for y in range(39, 160))
    return lit + sum(cyan(x, 29) + cyan(x, 169) for x in range(23, 296))


def video_frames(path, wanted):
    """The wanted frames of the video on its grid of 60 a second (a picture that stands still is
    one frame in the file, held until the next), as RGB, and the video's length in seconds."""
    length = float(run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                        path]).decode().strip())
    wanted = sorted(j for j in set(wanted) if 0 <= j)
    select = "+".join("eq(n\\,%d)" % j for j in wanted)
    raw = run(["ffmpeg", "-v", "error", "-i", path, "-an", "-vf", "fps=60,select=" + select, "-fps_mode",
               "passthrough", "-pix_fmt", "rgb24", "-f", "rawvideo", "-"])
    size = 1600 * 1200 * 3
    return {j: raw[i * size:(i + 1) * size] for i, j in enumerate(wanted) if (i + 1) * size <= len(raw)}, length


def frame_at(ms):
    """The first video frame after a program time: the first to show a picture shown then, and the
    frame that shows what a shot at its time shows."""
    us = round(ms * 1000)
    return -(-3 * (us + 1) // 50000)


def snapped_differences(frame, shot):
    """Screen pixels whose block in the video frame, read at its middle and snapped to the nearest
    colour of the palette, is not the shot's colour."""
    def nearest(r, g, b):
        return min(PALETTE, key=lambda c: (c[0] - r) ** 2 + (c[1] - g) ** 2 + (c[2] - b) ** 2)

    differ = 0
    for y in range(SCREEN_H):
        for x in range(SCREEN_W):
            i = ((y * 6 + 3) * 1600 + x * 5 + 2) * 3
            j = (y * SCREEN_W + x) * 3
            differ += nearest(frame[i], frame[i + 1], frame[i + 2]) != tuple(shot[j:j + 3])
    return differ


def shot_pixels(path):
    return run(["ffmpeg", "-v", "error", "-i", path, "-pix_fmt", "rgb24", "-f", "rawvideo", "-"])


def sound(path):
    raw = run(["ffmpeg", "-v", "error", "-i", path, "-vn", "-ac", "1", "-ar", str(RATE), "-f", "s16le", "-"])
    return struct.unpack("<%dh" % (len(raw) // 2), raw)


def frequency(samples):
    """The frequency of a stretch of a square wave from its rising zero crossings."""
    crossings = [i - 1 + samples[i - 1] / (samples[i - 1] - samples[i])
                 for i in range(1, len(samples)) if samples[i - 1] < 0 <= samples[i]]
    if len(crossings) < 3:
        return 0.0
    return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])


def streams(path):
    out = run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name", "-of", "csv=p=0", path])
    # ffprobe writes the fields in its own order: codec_name,codec_type.
    return sorted(",".join(reversed(line.strip().split(","))) for line in out.decode().splitlines() if line.strip())


def check_video(path, tones, flashes, end_ms, codecs, shots):
    name = os.path.basename(path)
    check(streams(path) == sorted(codecs), "%s: streams %s, not %s" % (name, streams(path), sorted(codecs)))
    samples = sound(path)
    seconds = end_ms / 1000
    ks = [frame_at(start) for start in flashes]
    frames, length = video_frames(path, [k + d for k in ks for d in (-1, 0, 1)] + [t * 60 // 1000 for t in shots])
    check(abs(length - seconds) <= 0.1, "%s: %.3f s long for a run of %.3f s" % (name, length, seconds))
    check(abs(len(samples) / RATE - seconds) <= 0.1,
          "%s: %d samples at 48 kHz for a run of %.3f s" % (name, len(samples), seconds))

    # Each wall flash is in the frame at its program time, and in no frame beside it.
    lit = {j: lit_flash_pixels(frame, 1600, 5, 6) for j, frame in frames.items()}
    for start, k in zip(flashes, ks):
        around = [lit.get(j, 0) for j in (k - 1, k, k + 1)]
        check(around[1] > 100 and around[0] < 20 and around[2] < 20,
              "%s: the flash at %.3f ms: lit pixels in frames %d..%d: %s" % (name, start, k - 1, k + 1, around))

    # The frame at a shot's time (the shots are at frame times) is the shot, in the palette's four colours to the last pixel.
    for at, shot in shots.items():
        frame = frames.get(at * 60 // 1000)
        differ = snapped_differences(frame, shot) if frame else SCREEN_W * SCREEN_H
        check(differ == 0, "%s: the frame at %d ms differs from the shot in %d pixels" % (name, at, differ))

    # Each tone sounds at its program time with the tone generator's frequency, and the sound is
    # silent well away from every tone.
    for start, hz, ticks in tones:
        length = ticks / 18.2
        first = int((start / 1000 + length * 0.2) * RATE)
        last = int((start / 1000 + length * 0.8) * RATE)
        measured = frequency(samples[first:last])
        check(abs(measured - timer_hz(hz)) < timer_hz(hz) * 0.02,
              "%s: the tone at %.3f ms measures %.1f Hz, not %.1f" % (name, start, measured, timer_hz(hz)))
        peak = max(abs(s) for s in samples[first:last])
        check(peak > 4000, "%s: the tone at %.3f ms peaks at %d only" % (name, start, peak))
    # A tone after a silence starts within 0.1 ms of its program time: its first sample past half
    # its height.
    ends = [-1e9] + [s + t / 18.2 * 1000 for s, _, t in tones]
    for (start, hz, ticks), before in zip(tones, ends):
        if start - before < 50:
            continue
        first = int((start - 5) * RATE / 1000)
        peak = max(abs(s) for s in samples[int(start * RATE / 1000):int((start + ticks / 18.2 * 500) * RATE / 1000)])
        onset = next((i for i in range(first, first + RATE // 100) if abs(samples[i]) > peak / 2), None)
        late = (onset / RATE * 1000 - start) if onset is not None else float("inf")
        check(abs(late) <= 0.1, "%s: the tone at %.3f ms starts %.3f ms off it" % (name, start, late))
    quiet = [(s + e) / 2 for (s, _, t), (e, _, _) in zip(tones, tones[1:]) if e - s - t / 18.2 * 1000 > 200]
    for middle in quiet:
        at = int(middle / 1000 * RATE)
        peak = max(abs(s) for s in samples[at - 480:at + 480])
        check(peak < 300, "%s: sound at %.0f ms between tones (peak %d)" % (name, middle, peak))


def gif_blocks(data):
    """The GIF's global colour table and each frame's delay in centiseconds."""
    assert data[:6] == b"GIF89a", data[:6]
    flags = data[10]
    colours = 2 << (flags & 7) if flags & 0x80 else 0
    table = [tuple(data[13 + 3 * i:16 + 3 * i]) for i in range(colours)]
    at = 13 + 3 * colours
    delays = []
    delay = 0
    while at < len(data):
        kind = data[at]
        if kind == 0x3B:
            break
        if kind == 0x21:
            label = data[at + 1]
            at += 2
            if label == 0xF9:
                delay = data[at + 2] | data[at + 3] << 8
            while data[at]:
                at += data[at] + 1
            at += 1
        elif kind == 0x2C:
            local = data[at + 9]
            at += 10 + (3 * (2 << (local & 7)) if local & 0x80 else 0) + 1
            while data[at]:
                at += data[at] + 1
            at += 1
            delays.append(delay)
        else:
            raise ValueError("unknown GIF block %#x at %d" % (kind, at))
    return table, delays


def check_gif(path, flashes, end_ms):
    data = open(path, "rb").read()
    table, delays = gif_blocks(data)
    check(table == PALETTE, "GIF: colour table %s, not the palette" % table)
    check(abs(sum(delays) * 10 - end_ms) <= 20, "GIF: delays add up to %d cs for %.3f ms" % (sum(delays), end_ms))
    check(all(d >= 2 for d in delays), "GIF: a delay under 2 cs: %s" % [d for d in delays if d < 2])
    raw = run(["ffmpeg", "-v", "error", "-i", path, "-vf", "scale=320:200:flags=neighbor", "-fps_mode",
               "passthrough", "-pix_fmt", "rgb24", "-f", "rawvideo", "-"])
    size = SCREEN_W * SCREEN_H * 3
    frames = [raw[i:i + size] for i in range(0, len(raw), size)]
    check(len(frames) == len(delays), "GIF: %d frames decoded, %d in the file" % (len(frames), len(delays)))
    starts = [sum(delays[:i]) * 10 for i in range(len(delays))]
    # A flash is a frame of its own of 2 cs, starting within a centisecond of its tone.
    for start in flashes:
        found = [i for i, s in enumerate(starts) if abs(s - start) <= 10]
        check(any(delays[i] == 2 and lit_flash_pixels(frames[i]) > 100 for i in found),
              "GIF: no 2 cs frame with the flash at %.3f ms (frames starting %s)" % (start, [starts[i] for i in found]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    parser.add_argument("--data-dir", required=True)
    args = parser.parse_args()
    if not shutil.which("ffmpeg") or not shutil.which("ffprobe"):
        print("ffmpeg and ffprobe are needed (apt-get install ffmpeg)", file=sys.stderr)
        return 77
    with tempfile.TemporaryDirectory(prefix="qx-export-") as scratch:

        def export(script, *outputs):
            result = subprocess.run([args.runner, "--data-dir", args.data_dir, "--tones", "tones.txt", *outputs],
                                    input=script.encode(), cwd=scratch, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
            check(result.returncode == 0, "runner %s: status %d: %s" % (outputs, result.returncode, result.stderr.decode()))
            tones = []
            for line in open(os.path.join(scratch, "tones.txt")):
                start, hz, ticks = line.split()
                tones.append((float(start), int(hz), float(ticks)))
            end = open(os.path.join(scratch, "end.json")).read()
            return tones, float(end.split('"time":')[1].split(",")[0])

        # The bounce tones of the rally; the runner's shot within each one's refresh tells a wall's
        # flash from the other 880 Hz tones (a return). Shots change nothing the game does.
        tones, _ = export(SCRIPT)
        bounces = [start for start, hz, ticks in tones if hz == 880 and ticks == 0.5]
        # Shots at frame times away from the flashes, to hold the video's frames against.
        still = [1000, 2500, 4000, 5500]
        events = sorted([(math.floor(start) + 8, "bounce%d.png" % i) for i, start in enumerate(bounces)] +
                        [(at, "still%d.png" % at) for at in still])
        script, now = INTO_PLAY, 0
        for at, shot in events:
            script += "wait %d\nshot %s\n" % (at - now, shot)
            now = at
        script += "wait %d\nstate end.json\n" % (RUN_MS - now)
        again, end_ms = export(script, "--video", "rally.webm", "--gif", "rally.gif")
        check(again == tones, "the shots changed the tones")
        flashes = [start for i, start in enumerate(bounces)
                   if lit_flash_pixels(shot_pixels(os.path.join(scratch, "bounce%d.png" % i))) > 100]
        check(len(flashes) >= 3, "only %d wall flashes in the rally: %s" % (len(flashes), tones))

        shots = {at: shot_pixels(os.path.join(scratch, "still%d.png" % at)) for at in still}
        check_video(os.path.join(scratch, "rally.webm"), tones, flashes, end_ms, ["video,vp9", "audio,opus"], shots)
        check_gif(os.path.join(scratch, "rally.gif"), flashes, end_ms)
        again, _ = export(script, "--video", "rally.mp4")
        check(again == tones, "the second run sounded other tones")
        check_video(os.path.join(scratch, "rally.mp4"), tones, flashes, end_ms, ["video,h264", "audio,aac"], shots)

        # A clip, 2.5 s to 5.5 s, as a video of its own: the picture shown at 2.5 s first, and each
        # frame as in the whole run at its time.
        export(script, "--video", "clip.mp4", "--from", "2.5", "--to", "0:05.5")
        frames, length = video_frames(os.path.join(scratch, "clip.mp4"), [0, 90])
        check(abs(length - 3.0) <= 0.1, "clip.mp4: %.3f s long for a clip of 3 s" % length)
        for k, at in ((0, 2500), (90, 4000)):
            differ = snapped_differences(frames[k], shots[at]) if k in frames else SCREEN_W * SCREEN_H
            check(differ == 0, "clip.mp4: frame %d differs from the shot at %d ms in %d pixels" % (k, at, differ))

        # Refusals: a name of another kind, a directory, a run that fails.
        for outputs, says in [(["--video", "rally.avi"], ".webm"), (["--gif", "rally.png"], ".gif"),
                              (["--video", "."], ".webm"), (["--video", "folder.webm"], "directory")]:
            os.makedirs(os.path.join(scratch, "folder.webm"), exist_ok=True)
            result = subprocess.run([args.runner, "--data-dir", args.data_dir, *outputs], input=SCRIPT.encode(),
                                    cwd=scratch, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            check(result.returncode == 2 and says in result.stderr.decode(),
                  "%s: status %d, %r" % (outputs, result.returncode, result.stderr.decode()))
        result = subprocess.run([args.runner, "--data-dir", args.data_dir, "--video", "failed.webm"],
                                input=b"wait 100\nbogus\n", cwd=scratch, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        check(result.returncode == 2 and not os.path.exists(os.path.join(scratch, "failed.webm")),
              "a failed run: status %d, video written: %s" % (result.returncode,
                                                              os.path.exists(os.path.join(scratch, "failed.webm"))))
        # A stop signal in the middle of an export: the runner's status, no video, no helper left.
        runner = subprocess.Popen([args.runner, "--data-dir", args.data_dir, "--video", "stopped.webm"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=scratch)
        runner.stdin.write((INTO_PLAY + "wait 600000\n").encode())
        runner.stdin.flush()
        # Stop it once its helper is encoding: the helper is the runner's own child.
        helper = None
        deadline = time.monotonic() + 60
        while helper is None and runner.poll() is None and time.monotonic() < deadline:
            helper = export_helper_of(runner.pid)
            if helper is None:
                time.sleep(0.02)
        check(helper is not None, "the export's helper never started")
        runner.send_signal(signal.SIGTERM)
        _, stderr = runner.communicate(timeout=60)
        check(runner.returncode == 128 + signal.SIGTERM and not os.path.exists(os.path.join(scratch, "stopped.webm")),
              "stopped by SIGTERM: status %d, video written: %s, %r" % (
                  runner.returncode, os.path.exists(os.path.join(scratch, "stopped.webm")), stderr.decode()))
        # The runner waits for its helper before it ends: that process is gone, not a zombie left behind.
        check(helper is None or not process_alive(helper), "the export's helper outlived the runner: %s" % helper)

        left = [n for n in os.listdir(scratch) if n.startswith(".quorvix-headless-")]
        check(not left, "temporary files left: %s" % left)
    if failures:
        print("%d checks failed" % len(failures), file=sys.stderr)
        return 1
    print("exports of the rally: all checks pass")
    return 0


if __name__ == "__main__":
    sys.exit(main())
