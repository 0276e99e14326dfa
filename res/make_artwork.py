#!/usr/bin/env python3
"""Draws Ringtrace's artwork into PNG files beside this script (standard library only).

  icon128-<size>.png   the program's icon: a red telephone on yellow (window and tray)
  icon130-<size>.png   an open folder (the log file's browse button)
  bitmap131.png        the six 16x16 status pictures side by side, 96x16, on grey 0x808080,
                       the colour that the program makes transparent

Run it again after changing a drawing: python3 res/make_artwork.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SUB = 4  # samples per pixel side


# ---- shapes: each is a function (x, y) -> True inside, in the picture's own unit square ----

def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            x1, y1 = points[i]
            x2, y2 = points[(i + 1) % n]
            if (y1 > y) != (y2 > y):
                if x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                    hit = not hit
        return hit
    return inside


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        dx = max(x0 + radius - x, 0, x - (x1 - radius))
        dy = max(y0 + radius - y, 0, y - (y1 - radius))
        return dx * dx + dy * dy <= radius * radius
    return inside


def stroke(points, width):
    """A polyline of the given width with round joins and ends."""
    half = width / 2

    def inside(x, y):
        for (x1, y1), (x2, y2) in zip(points, points[1:]):
            vx, vy = x2 - x1, y2 - y1
            length2 = vx * vx + vy * vy
            t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - x1) * vx + (y - y1) * vy) / length2))
            px, py = x1 + t * vx - x, y1 + t * vy - y
            if px * px + py * py <= half * half:
                return True
        return False
    return inside


def arc(cx, cy, r, start_deg, end_deg, width, steps=24):
    pts = []
    for i in range(steps + 1):
        a = math.radians(start_deg + (end_deg - start_deg) * i / steps)
        pts.append((cx + r * math.cos(a), cy - r * math.sin(a)))
    return stroke(pts, width)


# ---- rendering ----

def render(size, layers, background=None, hard=False):
    """layers: list of (shape, (r, g, b)), painted in order. Returns rows of RGBA tuples.

    hard: every pixel is either fully one colour or the background (no blending), as a
    picture with a transparent key colour needs."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            votes = {}
            for sy in range(SUB):
                for sx in range(SUB):
                    x = (px + (sx + 0.5) / SUB) / size
                    y = (py + (sy + 0.5) / SUB) / size
                    colour = None
                    for shape, rgb in layers:
                        if shape(x, y):
                            colour = rgb
                    if colour is not None:
                        votes[colour] = votes.get(colour, 0) + 1
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            n = SUB * SUB
            cover = acc[3] / n
            if cover == 0 or (hard and cover < 0.5):
                row.append(background + (255,) if background else (0, 0, 0, 0))
                continue
            rgb = tuple(int(round(c / acc[3])) for c in acc[:3])
            if hard:
                # the colour most samples hit: only the drawing's own colours appear
                row.append(max(votes, key=votes.get) + (255,))
            elif background:
                mix = tuple(int(round(c * cover + b * (1 - cover))) for c, b in zip(rgb, background))
                row.append(mix + (255,))
            else:
                row.append(rgb + (int(round(255 * cover)),))
        rows.append(row)
    return rows


def write_png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# ---- the drawings ----

YELLOW = (255, 214, 0)
AMBER = (214, 160, 0)
RED = (214, 24, 24)
DARK_RED = (140, 10, 10)
WHITE = (255, 255, 255)


def telephone():
    body = polygon([(0.22, 0.50), (0.78, 0.50), (0.90, 0.86), (0.10, 0.86)])
    return [
        (rect(0.02, 0.02, 0.98, 0.98, 0.18), AMBER),
        (rect(0.06, 0.06, 0.94, 0.94, 0.15), YELLOW),
        # the handset resting on the cradle: an arc with the two cups at its ends
        (arc(0.5, 0.62, 0.36, 20, 160, 0.13), DARK_RED),
        (arc(0.5, 0.62, 0.36, 22, 158, 0.08), RED),
        (ellipse(0.17, 0.46, 0.12, 0.08), RED),
        (ellipse(0.83, 0.46, 0.12, 0.08), RED),
        (body, RED),
        # the dial
        (ellipse(0.5, 0.69, 0.15, 0.13), WHITE),
        (ellipse(0.5, 0.69, 0.07, 0.06), RED),
    ]


def folder():
    back = polygon([(0.06, 0.22), (0.38, 0.22), (0.46, 0.32), (0.86, 0.32), (0.86, 0.86),
                    (0.06, 0.86)])
    flap = polygon([(0.22, 0.46), (0.98, 0.46), (0.84, 0.86), (0.06, 0.86)])
    return [
        (back, (150, 110, 20)),
        (polygon([(0.10, 0.27), (0.36, 0.27), (0.44, 0.37), (0.82, 0.37), (0.82, 0.82),
                  (0.10, 0.82)]), (222, 176, 60)),
        (flap, (150, 110, 20)),
        (polygon([(0.26, 0.51), (0.92, 0.51), (0.81, 0.82), (0.12, 0.82)]), (255, 214, 90)),
    ]


# Status pictures, in the order of the statuses 1 to 6.
def empty_box():
    return [(rect(0.12, 0.12, 0.88, 0.88), (64, 64, 64)),
            (rect(0.2, 0.2, 0.8, 0.8), WHITE)]


def page_of_text():
    ink = (40, 40, 110)
    layers = [(polygon([(0.16, 0.04), (0.62, 0.04), (0.86, 0.28), (0.86, 0.96), (0.16, 0.96)]),
               (64, 64, 64)),
              (polygon([(0.23, 0.10), (0.58, 0.10), (0.79, 0.31), (0.79, 0.90), (0.23, 0.90)]),
               WHITE),
              (polygon([(0.58, 0.06), (0.84, 0.32), (0.58, 0.32)]), (160, 160, 160))]
    for y in (0.42, 0.56, 0.70, 0.84):
        layers.append((rect(0.30, y - 0.035, 0.72 if y > 0.5 else 0.54, y + 0.035), ink))
    return layers


def right_arrow():
    shape = polygon([(0.06, 0.38), (0.50, 0.38), (0.50, 0.14), (0.94, 0.50), (0.50, 0.86),
                     (0.50, 0.62), (0.06, 0.62)])
    inner = polygon([(0.12, 0.44), (0.56, 0.44), (0.56, 0.27), (0.86, 0.50), (0.56, 0.73),
                     (0.56, 0.56), (0.12, 0.56)])
    return [(shape, (10, 40, 140)), (inner, (40, 110, 230))]


def lightning_flash():
    bolt = [(0.60, 0.02), (0.18, 0.56), (0.46, 0.56), (0.30, 0.98), (0.84, 0.40), (0.54, 0.40),
            (0.74, 0.02)]
    inner = [(0.60, 0.10), (0.30, 0.50), (0.55, 0.50), (0.42, 0.82), (0.74, 0.46), (0.46, 0.46),
             (0.64, 0.10)]
    return [(polygon(bolt), (120, 60, 0)), (polygon(inner), (255, 200, 0))]


def green_tick():
    return [(stroke([(0.12, 0.52), (0.40, 0.80), (0.90, 0.18)], 0.26), (0, 90, 0)),
            (stroke([(0.12, 0.52), (0.40, 0.80), (0.90, 0.18)], 0.15), (30, 180, 30))]


def red_cross():
    return [(stroke([(0.16, 0.16), (0.84, 0.84)], 0.26), DARK_RED),
            (stroke([(0.84, 0.16), (0.16, 0.84)], 0.26), DARK_RED),
            (stroke([(0.16, 0.16), (0.84, 0.84)], 0.15), (235, 30, 30)),
            (stroke([(0.84, 0.16), (0.16, 0.84)], 0.15), (235, 30, 30))]


KEY_GREY = (128, 128, 128)


def main():
    for size in (16, 24, 32, 48, 64, 128):
        write_png(os.path.join(HERE, "icon128-%d.png" % size), render(size, telephone()))
    for size in (16, 24, 32):
        write_png(os.path.join(HERE, "icon130-%d.png" % size), render(size, folder()))
    strip = [[] for _ in range(16)]
    # No drawing uses the transparent grey itself, so only the background becomes transparent.
    for picture in (empty_box, page_of_text, right_arrow, lightning_flash, green_tick, red_cross):
        rows = render(16, picture(), background=KEY_GREY, hard=True)
        for y in range(16):
            strip[y].extend(rows[y])
    write_png(os.path.join(HERE, "bitmap131.png"), strip)


if __name__ == "__main__":
    main()
