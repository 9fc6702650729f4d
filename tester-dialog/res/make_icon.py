#!/usr/bin/env python3
"""Draws PLOM16's icon: an I/O card with a relay, an opto-coupler chip, a status LED
and its edge connector, as a 32 x 32 and a 16 x 16 image in the 16 standard colours.

    python3 make_icon.py [OUTPUT]       (default: PLOM16.ico beside this script)

Each image is a 4-bit BITMAPINFOHEADER bitmap with the 16-colour palette, followed by
its AND mask (1 = transparent). Only the standard library is used, and the output is
the same bytes on every run, so the committed icon can be checked against it.
"""

import os
import struct
import sys

# The 16 standard colours, by index, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)
CLEAR = None  # transparent


class Canvas:
    def __init__(self, size):
        self.size = size
        self.pixels = [[CLEAR] * size for _ in range(size)]

    def dot(self, x, y, colour):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.pixels[y][x] = colour

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, colour)

    def box(self, x0, y0, x1, y1, fill, edge):
        self.fill(x0, y0, x1, y1, edge)
        self.fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill)

    def hline(self, x0, x1, y, colour):
        self.fill(x0, y, x1, y, colour)

    def vline(self, x, y0, y1, colour):
        self.fill(x, y0, x, y1, colour)


def draw_board(size, board, connector, fingers, bus):
    """A canvas with the board, its edge connector with gold fingers every other pixel
    (first, end, top, bottom) and the copper bus across the board (x0, x1, y)."""
    c = Canvas(size)
    c.box(*board, GREEN, BLACK)
    c.box(*connector, GREEN, BLACK)
    first, end, top, bottom = fingers
    for x in range(first, end, 2):
        c.vline(x, top, bottom, YELLOW)
    c.hline(*bus, LIME)
    return c


def draw_large():
    c = draw_board(32, (1, 3, 30, 25), (5, 25, 26, 30), (7, 25, 26, 29), (3, 28, 22))
    # Copper traces from the parts down to the fingers.
    for x in (7, 11, 15, 19, 23):
        c.vline(x, 22, 25, LIME)
    c.vline(9, 19, 22, LIME)
    c.vline(22, 16, 22, LIME)
    # The relay: a blue can with its coil drawn on top and the contact beside it.
    c.box(3, 6, 16, 18, BLUE, NAVY)
    c.vline(5, 9, 15, WHITE)
    for i, x in enumerate(range(6, 12)):
        c.dot(x, 11 if i % 2 == 0 else 13, WHITE)
        c.dot(x, 12, WHITE)
    c.vline(12, 9, 15, WHITE)
    c.hline(13, 14, 9, SILVER)
    c.dot(14, 10, SILVER)
    c.dot(13, 11, SILVER)
    c.dot(14, 12, SILVER)
    c.hline(13, 14, 15, SILVER)
    # The opto-coupler: a black chip with silver legs.
    c.fill(19, 8, 27, 14, BLACK)
    for x in range(20, 27, 2):
        c.dot(x, 7, SILVER)
        c.dot(x, 15, SILVER)
    c.dot(20, 9, GREY)
    # The status LED.
    c.fill(25, 18, 27, 20, RED)
    c.dot(25, 18, WHITE)
    return c


def draw_small():
    c = draw_board(16, (0, 1, 15, 12), (2, 12, 13, 15), (3, 13, 13, 14), (1, 14, 10))
    c.vline(5, 10, 12, LIME)
    c.vline(10, 10, 12, LIME)
    c.box(1, 3, 7, 9, BLUE, NAVY)
    for x in range(2, 7):
        c.dot(x, 5 if x % 2 == 0 else 6, WHITE)
    c.dot(2, 6, WHITE)
    c.dot(6, 6, WHITE)
    c.fill(9, 4, 13, 7, BLACK)
    for x in (10, 12):
        c.dot(x, 3, SILVER)
        c.dot(x, 8, SILVER)
    c.dot(13, 9, RED)
    return c


def bitmap(canvas):
    size = canvas.size
    xor_stride = (size * 4 + 31) // 32 * 4
    and_stride = (size + 31) // 32 * 4
    xor_rows, and_rows = [], []
    for row in reversed(canvas.pixels):  # bottom row first
        xor = bytearray(xor_stride)
        mask = bytearray(and_stride)
        for x, colour in enumerate(row):
            index = 0 if colour is CLEAR else colour
            xor[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if colour is CLEAR:
                mask[x // 8] |= 0x80 >> (x % 8)
        xor_rows.append(bytes(xor))
        and_rows.append(bytes(mask))
    pixels = b"".join(xor_rows) + b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(pixels), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + pixels


def icon_file(canvases):
    images = [bitmap(c) for c in canvases]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for canvas, image in zip(canvases, images):
        out += struct.pack("<BBBBHHII", canvas.size, canvas.size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "PLOM16.ico")
    with open(output, "wb") as f:
        f.write(icon_file([draw_large(), draw_small()]))


if __name__ == "__main__":
    main()
