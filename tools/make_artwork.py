#!/usr/bin/env python3
"""Draws the installer's artwork and writes it to res/.

    res/banner130.bmp   bitmap 130, the banner:     310 x 120, 8 bits per pixel
    res/side129.bmp     bitmap 129, the left strip:  39 x 398, 8 bits per pixel
    res/icon128.ico     icon 128: 16, 32 and 48 pixels, each at 8 and at 24 bits per pixel

Everything is drawn procedurally from a scalar "heat" field: a dark blue-violet ground that
glows into red, amber and a pale core where the emblem stands. The emblem is our own: a
hexagonal ring around an arrow that points down into a tray (something going in). The 8-bit
images all share one 256-entry palette, the same heat ramp, so a heat value maps to an index.

The files are plain Windows BMP (BITMAPINFOHEADER, bottom-up, uncompressed) and ICO files: the
resource compiler takes them as they are, and Qt reads them.  Output is deterministic.

Usage: tools/make_artwork.py [output-folder]   (default: res/ beside this script's folder)
"""

import math
import os
import struct
import sys

# ---------------------------------------------------------------------------------------------
# The heat ramp and the palette

RAMP = [
    (0.00, (0, 0, 0)),
    (0.08, (8, 10, 24)),
    (0.22, (20, 28, 60)),
    (0.36, (52, 30, 78)),
    (0.50, (128, 28, 40)),
    (0.64, (204, 72, 22)),
    (0.80, (248, 160, 48)),
    (1.00, (255, 248, 220)),
]


def heat_rgb(v):
    """The colour of heat v (0..1) on the ramp."""
    v = min(1.0, max(0.0, v))
    for (t0, c0), (t1, c1) in zip(RAMP, RAMP[1:]):
        if v <= t1:
            f = (v - t0) / (t1 - t0)
            return tuple(int(round(a + (b - a) * f)) for a, b in zip(c0, c1))
    return RAMP[-1][1]


PALETTE = [heat_rgb(i / 255.0) for i in range(256)]  # index 0 is pure black

# 4x4 ordered dither, so that the gentle gradients of the ground do not band.
BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def heat_index(v, x, y):
    d = (BAYER[y & 3][x & 3] + 0.5) / 16.0 - 0.5
    return min(255, max(0, int(math.floor(min(1.0, max(0.0, v)) * 255.0 + 0.5 + d))))


# ---------------------------------------------------------------------------------------------
# Shapes as signed distances (negative inside), in pixels


def coverage(d, soft=0.75):
    """Anti-aliased coverage of a pixel whose centre lies at signed distance d from an edge."""
    return min(1.0, max(0.0, 0.5 - d / (2.0 * soft)))


def sd_box(px, py, cx, cy, hw, hh):
    qx, qy = abs(px - cx) - hw, abs(py - cy) - hh
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0)


def sd_convex(px, py, pts):
    """Signed distance to a convex polygon given counter-clockwise (y down: clockwise on screen)."""
    inside = True
    best = float("inf")
    n = len(pts)
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        wx, wy = px - ax, py - ay
        t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
        dx, dy = wx - ex * t, wy - ey * t
        best = min(best, math.hypot(dx, dy))
        if ex * wy - ey * wx < 0:
            inside = False
    return -best if inside else best


def hexagon(cx, cy, r, rot=math.pi / 6):
    return [(cx + r * math.cos(rot + k * math.pi / 3), cy + r * math.sin(rot + k * math.pi / 3))
            for k in range(6)]


def emblem(px, py, cx, cy, size, stroke):
    """Coverage (0..1) of the emblem centred at cx,cy with an outer radius of size."""
    outer = sd_convex(px, py, hexagon(cx, cy, size))
    inner = sd_convex(px, py, hexagon(cx, cy, size - stroke))
    ring = max(outer, -inner)
    # The arrow: a shaft and a head pointing down, above a tray; laid out inside the ring.
    r = size - stroke
    shaft_w = max(stroke * 0.5, 0.7)
    shaft = sd_box(px, py, cx, cy - r * 0.30, shaft_w, r * 0.30)
    head = sd_convex(px, py, [(cx - r * 0.46, cy - r * 0.06), (cx + r * 0.46, cy - r * 0.06),
                              (cx, cy + r * 0.36)])
    tray = sd_box(px, py, cx, cy + r * 0.58, r * 0.46, max(stroke * 0.3, 0.6))
    if r < 8.0:  # too small for the tray: the arrow alone reads better
        tray = float("inf")
    d = min(ring, shaft, head, tray)
    return coverage(d)


def glow(px, py, cx, cy, radius):
    r = math.hypot(px - cx, py - cy) / radius
    return math.exp(-r * r)


# ---------------------------------------------------------------------------------------------
# The three pictures as heat fields


def banner_heat(x, y, w=310, h=120):
    px, py = x + 0.5, y + 0.5
    # Ground: dark at the top right, a little lighter towards the bottom left.
    v = 0.07 + 0.10 * (py / h) + 0.05 * (1.0 - px / w)
    # A receding floor grid in the lower third.
    horizon = h * 0.62
    if py > horizon:
        depth = (py - horizon) / (h - horizon)
        rows = math.log(1.0 + 9.0 * depth) * 4.0
        line = abs(rows - round(rows))
        vanish_x = w * 0.58
        spread = (px - vanish_x) / max(py - horizon, 1.0)
        cols = spread * 2.2
        col_line = abs(cols - round(cols)) * (py - horizon) / 6.0
        v += 0.10 * depth * (coverage(line * 8.0 - 0.6) + coverage(col_line - 0.35))
    # Streaks running out to the right of the emblem.
    for i, (sy, length, thick) in enumerate([(38, 190, 2.2), (50, 150, 1.6), (62, 215, 2.6),
                                             (74, 120, 1.4), (86, 170, 1.8)]):
        start = 122 + 6 * (i % 2)
        d = sd_box(px, py, start + length / 2.0, sy, length / 2.0, thick / 2.0)
        fade = max(0.0, 1.0 - (px - start) / length)
        v += 0.40 * coverage(d) * fade
    # The emblem with its glow.
    cx, cy = 66.0, 60.0
    v += 0.30 * glow(px, py, cx, cy, 58.0)
    e = emblem(px, py, cx, cy, 40.0, 7.0)
    v = v * (1.0 - e) + (0.78 + 0.20 * (1.0 - abs(py - cy) / 40.0)) * e
    return v


def side_heat(x, y, w=39, h=398):
    px, py = x + 0.5, y + 0.5
    v = 0.07 + 0.16 * (py / h)
    # A spine down the middle with glowing nodes.
    cx = w / 2.0
    v += 0.16 * coverage(abs(px - cx) - 0.9) * (0.4 + 0.6 * py / h)
    for k in range(7):
        ny = 40.0 + k * 53.0
        node = sd_convex(px, py, [(cx, ny - 7.0), (cx + 7.0, ny), (cx, ny + 7.0), (cx - 7.0, ny)])
        v += 0.22 * glow(px, py, cx, ny, 12.0)
        v = v * (1.0 - coverage(node)) + (0.60 + 0.05 * k) * coverage(node)
    return v


def icon_heat(x, y, n):
    """Heat and opacity of icon pixel x,y at size n: the emblem on a dark rounded square."""
    px, py = x + 0.5, y + 0.5
    c = n / 2.0
    corner = n * 0.18
    square = sd_box(px, py, c, c, c - corner - 0.5, c - corner - 0.5) - corner
    alpha = coverage(square, 0.5)
    v = 0.14 + 0.16 * (py / n) + 0.22 * glow(px, py, c, c, n * 0.45)
    stroke = max(n * 0.10, 1.6)
    e = emblem(px, py, c, c, n * 0.44, stroke)
    v = v * (1.0 - e) + 0.86 * e
    return v, alpha


# ---------------------------------------------------------------------------------------------
# File formats


def info_header(w, h, bpp, image_size, colours):
    # BITMAPINFOHEADER: size, width, height, planes, bit count, compression (BI_RGB), image
    # size, 2835 pixels per metre (72 dpi) both ways, colours used, colours important.
    return struct.pack("<IiiHHIIiiII", 40, w, h, 1, bpp, 0, image_size, 2835, 2835, colours, 0)


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)


def rows_8bit(w, h, index_of):
    stride = (w + 3) & ~3
    out = bytearray()
    for y in range(h - 1, -1, -1):  # bottom-up
        row = bytes(index_of(x, y) for x in range(w))
        out += row + b"\0" * (stride - w)
    return bytes(out)


def bmp_8bit(w, h, heat):
    pixels = rows_8bit(w, h, lambda x, y: heat_index(heat(x, y), x, y))
    header = info_header(w, h, 8, len(pixels), 256)
    offset = 14 + len(header) + 256 * 4
    size = offset + len(pixels)
    return struct.pack("<2sIHHI", b"BM", size, 0, 0, offset) + header + palette_bytes() + pixels


def icon_image(n, bpp):
    """One icon image: BITMAPINFOHEADER (height doubled), palette for 8 bpp, colour, AND mask."""
    heat, opaque = {}, {}
    for y in range(n):
        for x in range(n):
            v, a = icon_heat(x, y, n)
            heat[x, y] = v * a  # darken the soft edge towards black, which the mask lets through
            opaque[x, y] = a >= 0.5
    if bpp == 8:
        colour = rows_8bit(n, n, lambda x, y: heat_index(heat[x, y], x, y) if opaque[x, y] else 0)
        pal = palette_bytes()
    else:
        stride = (n * 3 + 3) & ~3
        out = bytearray()
        for y in range(n - 1, -1, -1):
            row = bytearray()
            for x in range(n):
                r, g, b = heat_rgb(heat[x, y]) if opaque[x, y] else (0, 0, 0)
                row += bytes((b, g, r))
            out += row + b"\0" * (stride - len(row))
        colour = bytes(out)
        pal = b""
    mask_stride = ((n + 31) // 32) * 4
    mask = bytearray()
    for y in range(n - 1, -1, -1):
        row = bytearray(mask_stride)
        for x in range(n):
            if not opaque[x, y]:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    header = info_header(n, 2 * n, bpp, len(colour) + len(mask), 256 if bpp == 8 else 0)
    return header + pal + colour + bytes(mask)


ICON_IMAGES = [(48, 8), (32, 8), (16, 8), (48, 24), (32, 24), (16, 24)]


def ico_file():
    images = [(n, bpp, icon_image(n, bpp)) for n, bpp in ICON_IMAGES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for n, bpp, data in images:
        # width, height, colour count (0: 256 or more), reserved, planes, bit count, size, offset
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, bpp, len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "res")
    os.makedirs(folder, exist_ok=True)
    outputs = {
        "banner130.bmp": bmp_8bit(310, 120, banner_heat),
        "side129.bmp": bmp_8bit(39, 398, side_heat),
        "icon128.ico": ico_file(),
    }
    for name, data in outputs.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        print(f"{os.path.normpath(path)}: {len(data)} bytes")


if __name__ == "__main__":
    main()
