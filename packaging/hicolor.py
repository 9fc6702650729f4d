#!/usr/bin/env python3
"""Turns a program's own icon into the desktop's icon theme files.

    python3 hicolor.py ICON.ico NAME OUTDIR

writes OUTDIR/16x16/apps/NAME.png, 32x32, 48x48 and OUTDIR/scalable/apps/NAME.svg.
The 16 and 32 pixel images are the icon's own images; 48 is the 32 pixel image grown
by repeating every other row and column, which keeps its edges sharp where smoothing
would blur pixel art; the SVG draws the 32 pixel image as one square per pixel, so it
scales without blurring.
Only the standard library is used and the output depends on the icon alone, so the
build makes the same bytes every time.
"""

import os
import struct
import sys
import zlib


def read_icon(data):
    """The images of a 4-bit .ico file: {size: rows of (r, g, b, a)}."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        raise ValueError("not an icon file")
    images = {}
    for i in range(count):
        width, height, _, _, _, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        size = width or 256
        header = struct.unpack_from("<IiiHHIIiiII", data, offset)
        if header[0] != 40 or header[4] != 4 or header[1] != size or header[2] != 2 * size:
            raise ValueError(f"image {i}: only square 4-bit bitmaps are read")
        palette_at = offset + 40
        colours = header[9] or 16
        palette = [struct.unpack_from("<BBBB", data, palette_at + 4 * n)[2::-1] for n in range(colours)]
        xor_at = palette_at + 4 * colours
        xor_stride = (size * 4 + 31) // 32 * 4
        and_at = xor_at + xor_stride * size
        and_stride = (size + 31) // 32 * 4
        rows = []
        for y in range(size):
            source = size - 1 - y  # bottom row first in the file
            row = []
            for x in range(size):
                byte = data[xor_at + source * xor_stride + x // 2]
                index = byte >> 4 if x % 2 == 0 else byte & 0x0F
                clear = data[and_at + source * and_stride + x // 8] & (0x80 >> (x % 8))
                row.append((0, 0, 0, 0) if clear else tuple(palette[index]) + (255,))
            rows.append(row)
        images[size] = rows
    return images


def scaled(rows, size):
    """Nearest-neighbour scaling to size x size."""
    source = len(rows)
    return [[rows[y * source // size][x * source // size] for x in range(size)] for y in range(size)]


def png(rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    size = len(rows)
    raw = b"".join(b"\0" + bytes(channel for pixel in row for channel in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg(rows):
    size = len(rows)
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
             f'viewBox="0 0 {size} {size}" shape-rendering="crispEdges">\n']
    for y, row in enumerate(rows):
        x = 0
        while x < size:
            pixel = row[x]
            run = 1
            while x + run < size and row[x + run] == pixel:
                run += 1
            if pixel[3]:
                colour = "#%02x%02x%02x" % pixel[:3]
                parts.append(f'<rect x="{x}" y="{y}" width="{run}" height="1" fill="{colour}"/>\n')
            x += run
    parts.append("</svg>\n")
    return "".join(parts).encode()


def main():
    if len(sys.argv) != 4:
        sys.exit(f"usage: {sys.argv[0]} ICON.ico NAME OUTDIR")
    icon, name, outdir = sys.argv[1:]
    with open(icon, "rb") as f:
        images = read_icon(f.read())
    if 16 not in images or 32 not in images:
        sys.exit(f"{icon}: needs a 16 and a 32 pixel image")
    files = {
        "16x16": png(images[16]),
        "32x32": png(images[32]),
        "48x48": png(scaled(images[32], 48)),
        "scalable": svg(images[32]),
    }
    for folder, body in files.items():
        path = os.path.join(outdir, folder, "apps", name + (".svg" if folder == "scalable" else ".png"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(body)


if __name__ == "__main__":
    main()
