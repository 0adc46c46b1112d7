"""The quorvix window seen through an X server, for the tests that run it (the window's own and Wine's).

Finding the window, its pixels as the X server holds them (through qx_xgrab),
F12's PNG read back, and the court of a two-player game checked at its places.
"""

import struct
import subprocess
import time
import zlib

WIDTH, HEIGHT = 320, 200
PALETTE = {0: (0, 0, 0), 1: (0x55, 0xFF, 0xFF), 2: (0xFF, 0x55, 0xFF), 3: (0xFF, 0xFF, 0xFF)}


class Failure(Exception):
    pass


def xdotool(env, *arguments, check=True):
    result = subprocess.run(["xdotool", *arguments], env=env, capture_output=True, text=True, timeout=20)
    if check and result.returncode != 0:
        raise Failure("xdotool %s: %s" % (" ".join(arguments), result.stderr.strip()))
    return result.stdout.strip()


def find_window(env, program, seconds=15, name="^Quorvix$"):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if program.poll() is not None:
            raise Failure("quorvix ended with status %d before its window appeared" % program.returncode)
        found = xdotool(env, "search", "--name", name, check=False)
        # A window made at start-up may be replaced at once (SDL changing its
        # renderer): only one that is still there when asked about counts.
        if found and xdotool(env, "getwindowgeometry", found.split()[0], check=False):
            return found.split()[0]
        time.sleep(0.1)
    raise Failure("no window named Quorvix within %d s" % seconds)


def grab(env, xgrab, window, path):
    """The window's pixels as the X server holds them: (width, height, rgb bytes)."""
    subprocess.run([xgrab, window, path], env=env, check=True, timeout=20)
    with open(path, "rb") as ppm:
        data = ppm.read()
    magic, size, depth, pixels = data.split(b"\n", 3)
    width, height = map(int, size.split())
    if magic != b"P6" or depth != b"255":
        raise Failure("unexpected screenshot format")
    return width, height, pixels


def read_png(path):
    """A PNG of 8-bit RGB or RGBA, or with a palette of 1 to 8 bits a pixel, as (width, height, rows of (r, g, b))."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("%s is no PNG" % path)
    position = 8
    idat = b""
    palette = []
    width = height = bit_depth = colour_type = 0
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            width, height, bit_depth, colour_type = struct.unpack(">IIBB", body[:10])
            if not ((bit_depth == 8 and colour_type in (2, 6)) or (colour_type == 3 and bit_depth in (1, 2, 4, 8))):
                raise Failure("unexpected PNG colour type %d, depth %d" % (colour_type, bit_depth))
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body) - 2, 3)]
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    bits = {2: 24, 6: 32, 3: bit_depth}[colour_type]
    unit = max(1, bits // 8)  # the filters' byte distance
    stride = (width * bits + 7) // 8
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - unit] if i >= unit else 0
            up = previous[i]
            corner = previous[i - unit] if i >= unit else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + predictor) & 255
        if colour_type == 3:
            per_byte = 8 // bit_depth
            mask = (1 << bit_depth) - 1
            indices = [(line[x // per_byte] >> (8 - bit_depth * (x % per_byte + 1))) & mask for x in range(width)]
            rows.append([palette[index] for index in indices])
        else:
            rows.append([tuple(line[x * unit:x * unit + 3]) for x in range(width)])
        previous = line
    return width, height, rows


# Places on the 320 x 200 screen (the court's outline, the paddles) and their colours.
COURT_CORNERS = [(23, 39), (295, 39), (23, 159), (295, 159), (134, 86), (184, 86), (134, 112), (184, 112)]
COURT_SIDES = [(159, 39), (159, 159), (23, 99), (295, 99), (159, 86), (159, 112), (134, 99), (184, 99)]
PADDLES = [((68 + 16, 93), 1), ((218 + 16, 93), 2), ((68 + 16, 93 + 12), 1), ((218 + 16, 93 + 12), 2)]
PADDLE_HOLES = [(68 + 16, 99), (218 + 16, 99)]
BLACK = [(316, 196), (316, 4), (12, 120), (150, 190)]


def expectations():
    for place in COURT_CORNERS + COURT_SIDES:
        yield place, 3
    for place, colour in PADDLES:
        yield place, colour
    for place in PADDLE_HOLES + BLACK:
        yield place, 0


def close_to(rgb, colour, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, PALETTE[colour]))


def window_pixel(shot, x, y):
    """The window's colour at the middle of screen pixel (x, y): 4:3 box, centred."""
    width, height, pixels = shot
    if width * 3 > height * 4:
        box_h, box_w = height, height * 4 // 3
    else:
        box_w, box_h = width, width * 3 // 4
    left, top = (width - box_w) // 2, (height - box_h) // 2
    wx = left + int((x + 0.5) * box_w / WIDTH)
    wy = top + int((y + 0.5) * box_h / HEIGHT)
    offset = (wy * width + wx) * 3
    return tuple(pixels[offset:offset + 3]), (wx, wy)


def check_window(shot):
    problems = []
    for (x, y), colour in expectations():
        rgb, (wx, wy) = window_pixel(shot, x, y)
        if not close_to(rgb, colour):
            problems.append("screen (%d, %d) = window (%d, %d): %s, expected colour %d %s"
                            % (x, y, wx, wy, rgb, colour, PALETTE[colour]))
    return problems


def check_png(path):
    width, height, rows = read_png(path)
    if (width, height) != (WIDTH, HEIGHT):
        return ["%s is %d x %d, expected 320 x 200" % (path, width, height)]
    problems = []
    for (x, y), colour in expectations():
        if rows[y][x] != PALETTE[colour]:
            problems.append("%s (%d, %d): %s, expected %s" % (path, x, y, rows[y][x], PALETTE[colour]))
    used = {pixel for row in rows for pixel in row}
    if not used <= set(PALETTE.values()):
        problems.append("%s holds colours outside the palette: %s" % (path, used - set(PALETTE.values())))
    return problems


def wait_for(condition, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    while True:
        result = condition()
        if result or time.monotonic() >= deadline:
            return result
        time.sleep(step)


def wait_for_serve(env, xgrab, window, path, seconds):
    """Until the picture moves after standing still for over a second (the pause after a miss)."""
    deadline = time.monotonic() + seconds
    last = grab(env, xgrab, window, path)[2]
    last_change = time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.03)
        current = grab(env, xgrab, window, path)[2]
        now = time.monotonic()
        if current != last:
            if now - last_change >= 1.2:
                return True
            last_change = now
        last = current
    return False
