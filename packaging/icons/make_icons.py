#!/usr/bin/env python3
"""Draws the program's icon: the SVG, the PNGs of the hicolor theme sizes and
the Windows .ico, all from one description, so that they always agree.

    make_icons.py [FOLDER]   writes into FOLDER (default: this script's folder)

The output depends on nothing but this script: rerunning it gives the same
bytes, which the packaging test checks against the committed files.
"""

import os
import struct
import sys
import zlib

NAME = "binclock-desktop"
PNG_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
# Small sizes as bitmaps, which every Windows version shows; 256 as PNG.
ICO_BITMAP_SIZES = (16, 24, 32, 48)
ICO_PNG_SIZES = (256,)

# On a 16 x 16 grid: a black face with three rows of three squares, white as
# the clock's own squares, filled for 1 and outlined (one unit wide) for 0.
GRID = 16
SQUARE_COLOUR = (252, 252, 252)
BACKGROUND = (0, 0, 0)
ROWS = ("101", "011", "110")
SQUARE = 4
PITCH = 5
MARGIN = 1


def white_rectangles():
    """The white parts as (left, top, right, bottom) grid rectangles that never overlap."""
    rectangles = []
    for row, bits in enumerate(ROWS):
        for column, bit in enumerate(bits):
            left, top = MARGIN + PITCH * column, MARGIN + PITCH * row
            right, bottom = left + SQUARE, top + SQUARE
            if bit == "1":
                rectangles.append((left, top, right, bottom))
            else:
                rectangles += [(left, top, right, top + 1), (left, bottom - 1, right, bottom),
                               (left, top + 1, left + 1, bottom - 1), (right - 1, top + 1, right, bottom - 1)]
    return rectangles


def svg():
    paths = []
    for row, bits in enumerate(ROWS):
        for column, bit in enumerate(bits):
            left, top = MARGIN + PITCH * column, MARGIN + PITCH * row
            square = "M%d %dh%dv%dh-%dz" % (left, top, SQUARE, SQUARE, SQUARE)
            if bit == "0":
                # The hole, drawn the other way round, stays empty under the nonzero rule.
                square += "M%d %dv%dh%dv-%dz" % (left + 1, top + 1, SQUARE - 2, SQUARE - 2, SQUARE - 2)
            paths.append(square)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 %d %d">\n'
            '  <title>binclock</title>\n'
            '  <rect width="%d" height="%d" fill="#%02x%02x%02x"/>\n'
            '  <path fill="#%02x%02x%02x" d="%s"/>\n'
            '</svg>\n') % ((GRID, GRID, GRID, GRID) + BACKGROUND + SQUARE_COLOUR + ("".join(paths),))


def pixels(size):
    """Rows of (r, g, b) for a size x size picture: each pixel takes the share of
    its area that white covers, so sizes off the grid are smoothed, not jagged."""
    scale = size / GRID
    coverage = [[0.0] * size for _ in range(size)]
    for left, top, right, bottom in white_rectangles():
        left, top, right, bottom = left * scale, top * scale, right * scale, bottom * scale
        for y in range(int(top), min(size, int(bottom) + 1)):
            height = min(bottom, y + 1) - max(top, y)
            if height <= 0:
                continue
            for x in range(int(left), min(size, int(right) + 1)):
                width = min(right, x + 1) - max(left, x)
                if width > 0:
                    coverage[y][x] += width * height
    return [[tuple(round(b + (w - b) * min(share, 1.0)) for w, b in zip(SQUARE_COLOUR, BACKGROUND))
             for share in row] for row in coverage]


def png(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(channel for pixel in row for channel in pixel) for row in pixels(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def ico_bitmap(size):
    """A 32-bit bottom-up DIB with its (all clear) AND mask, as .ico entries hold them."""
    info = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = b"".join(bytes((b, g, r, 255)) for row in reversed(pixels(size)) for r, g, b in row)
    mask_row = (size + 31) // 32 * 4
    return info + colours + b"\0" * (mask_row * size)


def ico():
    images = [(size, ico_bitmap(size)) for size in ICO_BITMAP_SIZES] + [(size, png(size)) for size in ICO_PNG_SIZES]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in images:
        data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return data + b"".join(image for _, image in images)


def outputs():
    """File name and bytes of everything this script makes."""
    files = {NAME + ".svg": svg().encode("ascii"), NAME + ".ico": ico()}
    for size in PNG_SIZES:
        files["%s-%d.png" % (NAME, size)] = png(size)
    return files


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, data in outputs().items():
        with open(os.path.join(folder, name), "wb") as output:
            output.write(data)


if __name__ == "__main__":
    main()
