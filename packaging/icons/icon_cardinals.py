#!/usr/bin/env python3
"""Turns the packaged icon PNGs into the C++ array of an X11 window's
_NET_WM_ICON, so that the window shows the very pixels the menu entry does.

    icon_cardinals.py OUTPUT.cpp ICON.png...

Each image becomes its width, its height and then one 0xAARRGGBB value per
pixel, row after row, as the property holds them. Xlib takes a format-32
property as an array of long, whatever the size of long, hence unsigned long.
"""

import struct
import sys
import zlib

# Samples a pixel of the colour types read here: RGB, RGBA.
SAMPLES = {2: 3, 6: 4}


def paeth(left, up, up_left):
    estimate = left + up - up_left
    distances = abs(estimate - left), abs(estimate - up), abs(estimate - up_left)
    return (left, up, up_left)[distances.index(min(distances))]


def read_png(path):
    """Width, height and the 0xAARRGGBB pixels of an 8-bit RGB or RGBA PNG that is not interlaced."""
    with open(path, "rb") as source:
        data = source.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("%s: not a PNG" % path)
    position, header, compressed = 8, None, b""
    while position < len(data):
        length, kind = struct.unpack_from(">I4s", data, position)
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in SAMPLES or interlace:
        raise SystemExit("%s: depth %d, colour type %d, interlace %d: only 8-bit RGB or RGBA, not interlaced"
                         % (path, depth, colour, interlace))
    step = SAMPLES[colour]
    stride = width * step
    raw = zlib.decompress(compressed)
    pixels = []
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up_left = previous[i - step] if i >= step else 0
            predictor = (0, left, previous[i], (left + previous[i]) // 2, paeth(left, previous[i], up_left))[kind]
            line[i] = (line[i] + predictor) & 0xFF
        for x in range(0, stride, step):
            alpha = line[x + 3] if step == 4 else 0xFF
            pixels.append(alpha << 24 | line[x] << 16 | line[x + 1] << 8 | line[x + 2])
        previous = line
    return width, height, pixels


def cardinals(paths):
    values = []
    for path in paths:
        width, height, pixels = read_png(path)
        values += [width, height] + pixels
    return values


def source(values):
    lines = ["// Made at build time by packaging/icons/icon_cardinals.py from the packaged icon PNGs.",
             '#include "platform/graphics/x11/x11_icon.h"',
             "",
             "extern const unsigned long IconCardinals[] = {"]
    for start in range(0, len(values), 8):
        lines.append("    " + " ".join("0x%08xUL," % value for value in values[start:start + 8]))
    lines += ["};", "extern const std::size_t IconCardinalCount = %d;" % len(values), ""]
    return "\n".join(lines)


def main():
    if len(sys.argv) < 3:
        raise SystemExit("usage: icon_cardinals.py OUTPUT.cpp ICON.png...")
    with open(sys.argv[1], "w", encoding="ascii") as output:
        output.write(source(cardinals(sys.argv[2:])))


if __name__ == "__main__":
    main()
