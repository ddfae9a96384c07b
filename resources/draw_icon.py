#!/usr/bin/env python3
"""Draws the program's icons and writes each as a Windows icon file.

The icon is a blue rounded square with a white letter T, which reads the
same in both of the program's alphabets (Latin T, Cyrillic Т). The tray
shows it while Tavo corrects; two more states have their own look at a
glance: paused (the square grey) and waiting, not correcting anywhere yet
(the square hollow, the letter in the rim's blue). Every edge of
the artwork lies on the 16-pixel grid, so the smallest image is crisp and the
larger ones are exact enlargements of it, anti-aliased only at the rounded
corners. The dark rim keeps the square apart from a light taskbar; the
saturated fill keeps it apart from a dark one.

Every image from 16 to 256 pixels that a display scale asks for is drawn,
so that the tray and Explorer never scale one. Only the Python standard
library is used. The 256-pixel image is stored as PNG, the others as 32-bit
bitmaps with an alpha channel, as Windows expects.

    draw_icon.py --output tavo.ico [--state working|paused|waiting] [--preview-dir DIR]

--preview-dir also writes each size as a PNG file for looking at.
"""

import argparse
import pathlib
import struct
import sys
import zlib

# 16, 20, 24, 32, 40 and 48 are the small icon at 100 % to 300 %; 32 to 64
# and 256 the large one and Explorer's views.
SIZES = (256, 64, 48, 40, 32, 24, 20, 16)
PNG_SIZES = {256}

# Colours as (red, green, blue).
FILL_TOP = (0x2F, 0x80, 0xED)
FILL_BOTTOM = (0x1A, 0x4F, 0xB8)
RIM = (0x0C, 0x2A, 0x66)
LETTER = (0xFF, 0xFF, 0xFF)

# Per state: (fill top, fill bottom, rim, letter).
STYLES = {
    "working": (FILL_TOP, FILL_BOTTOM, RIM, LETTER),
    "paused": ((0x9A, 0x9F, 0xA8), (0x6B, 0x71, 0x7C), (0x3A, 0x3E, 0x45), LETTER),
    "waiting": ((0xF2, 0xF6, 0xFD), (0xD5, 0xE2, 0xF7), RIM, FILL_BOTTOM),
}

# Geometry in units of the 16-pixel grid.
GRID = 16.0
CORNER_RADIUS = 3.0
RIM_WIDTH = 1.0
LETTER_BAR = (3.0, 3.0, 13.0, 6.0)  # left, top, right, bottom
LETTER_STEM = (6.0, 3.0, 10.0, 13.0)


def inside_rounded_square(x, y, inset, radius):
    """Whether the grid point lies in the square inset from the edges."""
    lo, hi = inset, GRID - inset
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_box(x, y, box):
    left, top, right, bottom = box
    return left <= x < right and top <= y < bottom


def colour_at(x, y, style):
    """The colour of one grid point, or None outside the icon."""
    fill_top, fill_bottom, rim, letter = style
    if not inside_rounded_square(x, y, 0.0, CORNER_RADIUS):
        return None
    if not inside_rounded_square(x, y, RIM_WIDTH, CORNER_RADIUS - RIM_WIDTH):
        return rim
    if inside_box(x, y, LETTER_BAR) or inside_box(x, y, LETTER_STEM):
        return letter
    t = (y - RIM_WIDTH) / (GRID - 2 * RIM_WIDTH)
    return tuple(round(a + (b - a) * t) for a, b in zip(fill_top, fill_bottom))


def render(size, style=STYLES["working"]):
    """Rows of (r, g, b, a) pixels, top row first, supersampled."""
    samples = max(2, 64 // size) if size < 64 else 2
    step = GRID / size / samples
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = covered = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px * samples + sx + 0.5) * step
                    y = (py * samples + sy + 0.5) * step
                    colour = colour_at(x, y, style)
                    if colour is not None:
                        covered += 1
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
            total = samples * samples
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((r // covered, g // covered, b // covered, round(255 * covered / total)))
        rows.append(row)
    return rows


def png_bytes(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bitmap_bytes(rows):
    """A 32-bit icon bitmap: header, BGRA pixels bottom-up, then the mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row_bytes = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row_bytes)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def icon_file(images):
    """An .ico file from (size, image bytes) pairs."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in images:
        dimension = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return directory + entries + b"".join(data for _, data in images)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", required=True, type=pathlib.Path)
    parser.add_argument("--state", choices=sorted(STYLES), default="working")
    parser.add_argument("--preview-dir", type=pathlib.Path)
    args = parser.parse_args(argv)

    images = []
    for size in SIZES:
        rows = render(size, STYLES[args.state])
        images.append((size, png_bytes(rows) if size in PNG_SIZES else bitmap_bytes(rows)))
        if args.preview_dir:
            args.preview_dir.mkdir(parents=True, exist_ok=True)
            (args.preview_dir / f"tavo-{args.state}-{size}.png").write_bytes(png_bytes(rows))
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_bytes(icon_file(images))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
