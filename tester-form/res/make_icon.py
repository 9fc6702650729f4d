#!/usr/bin/env python3
"""Draws NOVR16's icon: the tester's form, a window with its title bar, a row of relay
lamps with one lit (the walking bit), the row of input lamps that follows it, and the
"Perform I/O" button, as a 32 x 32 and a 16 x 16 image in the 16 standard colours.

    python3 make_icon.py [OUTPUT]       (default: NOVR16.ico beside this script)

It draws with the canvas, palette and icon writer of PLOM16's icon, so that the two
testers' icons are one family and one file format. The output is the same bytes on
every run, so the committed icon can be checked against it.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tester-dialog", "res"))

from make_icon import (  # noqa: E402  (found through the path set just above)
    BLACK, GREY, LIME, NAVY, RED, SILVER, WHITE, GREEN, MAROON, Canvas, icon_file)


def button(c, x0, y0, x1, y1):
    """A raised push button: light top and left edges, dark bottom and right."""
    c.box(x0, y0, x1, y1, SILVER, BLACK)
    c.hline(x0 + 1, x1 - 2, y0 + 1, WHITE)
    c.vline(x0 + 1, y0 + 1, y1 - 2, WHITE)
    c.hline(x0 + 1, x1 - 1, y1 - 1, GREY)
    c.vline(x1 - 1, y0 + 1, y1 - 1, GREY)


def lamps(c, x0, y, count, pitch, size, lit, on, off):
    """A row of square lamps, the one at index lit switched on."""
    for i in range(count):
        x = x0 + i * pitch
        c.fill(x, y, x + size - 1, y + size - 1, on if i == lit else off)


def draw_large():
    c = Canvas(32)
    # The form: a silver window with a black frame and a navy title bar.
    c.box(0, 1, 31, 30, SILVER, BLACK)
    c.fill(1, 2, 30, 6, NAVY)
    c.fill(26, 3, 29, 5, SILVER)  # the close box
    c.hline(2, 14, 4, WHITE)  # the caption
    # The relay lamps, the walking bit lit red, over the inputs that follow it in green.
    c.box(2, 9, 29, 14, BLACK, GREY)
    lamps(c, 4, 11, 8, 3, 2, 2, RED, MAROON)
    c.box(2, 16, 29, 21, BLACK, GREY)
    lamps(c, 4, 18, 8, 3, 2, 2, LIME, GREEN)
    # "Perform I/O" at the bottom left, "Exit" at the bottom right.
    button(c, 2, 24, 14, 29)
    c.hline(5, 11, 26, BLACK)
    button(c, 20, 24, 29, 29)
    c.hline(23, 26, 26, BLACK)
    return c


def draw_small():
    c = Canvas(16)
    c.box(0, 0, 15, 15, SILVER, BLACK)
    c.fill(1, 1, 14, 3, NAVY)
    c.fill(12, 2, 13, 2, SILVER)
    c.fill(2, 5, 13, 7, BLACK)
    lamps(c, 3, 6, 5, 2, 1, 1, RED, MAROON)
    c.fill(2, 9, 13, 11, BLACK)
    lamps(c, 3, 10, 5, 2, 1, 1, LIME, GREEN)
    c.fill(2, 13, 7, 13, GREY)  # the button, too small for its edges
    return c


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "NOVR16.ico")
    with open(output, "wb") as f:
        f.write(icon_file([draw_large(), draw_small()]))


if __name__ == "__main__":
    main()
