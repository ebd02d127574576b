"""Reads XWD captures of TrueColor windows of any depth (15, 16, 24, 30 bits).

Each pixel comes back as its red, green and blue channel values at the
visual's own width; `Image.quantised` says what a canvas colour of 8 bits a
channel becomes at that width, so that tests can compare exactly.
"""

import struct


class Image:
    """A captured picture: width, height and an (r, g, b) per pixel, each at its channel's width."""

    def __init__(self, width, height, rows, bits=(8, 8, 8)):
        self.width = width
        self.height = height
        self.bits = bits
        self._rows = rows  # per row: the red, green and blue values of each pixel, as three sequences

    @property
    def rows(self):
        """Per row the red, green and blue values of its pixels, as three sequences."""
        return self._rows

    def pixel(self, x, y):
        red, green, blue = self._rows[y]
        return red[x], green[x], blue[x]

    def row_is_black(self, y, start=0, end=None):
        end = self.width if end is None else end
        return not any(any(channel[start:end]) for channel in self._rows[y])

    def quantised(self, rgb):
        """The pixel an 8-bit-a-channel colour shows as: the channel's top bits, its bits repeated below."""
        return tuple(((value << 8 | value) >> (16 - bits)) for value, bits in zip(rgb, self.bits))


def _channel(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    bits = 0
    while mask & 1:
        mask >>= 1
        bits += 1
    if mask or not bits:
        raise AssertionError("colour mask is not one run of bits")
    return shift, bits


def read_xwd(data):
    """Parses an XWD file of a TrueColor window."""
    fields = struct.unpack(">25I", data[:100])
    header_size, version = fields[0], fields[1]
    width, height = fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    visual_class, masks = fields[13], fields[14:17]
    colours = fields[19]
    if version != 7 or visual_class != 4 or bits_per_pixel not in (16, 24, 32):
        raise AssertionError("unexpected XWD image: version %d, class %d, %d bits per pixel"
                             % (version, visual_class, bits_per_pixel))
    pixels = data[header_size + 12 * colours:]
    channels = [_channel(mask) for mask in masks]
    size = bits_per_pixel // 8
    rows = []
    if size == 4 and all(bits == 8 and shift % 8 == 0 for shift, bits in channels):
        # Whole bytes: each channel is every fourth byte, which slicing reads fast.
        offsets = [shift // 8 if byte_order == 0 else 3 - shift // 8 for shift, _ in channels]
        for y in range(height):
            line = pixels[y * bytes_per_line:y * bytes_per_line + 4 * width]
            rows.append(tuple(line[offset::4] for offset in offsets))
    else:
        order = "little" if byte_order == 0 else "big"
        for y in range(height):
            line = pixels[y * bytes_per_line:y * bytes_per_line + size * width]
            values = [int.from_bytes(line[x:x + size], order) for x in range(0, size * width, size)]
            rows.append(tuple([(value >> shift) & ((1 << bits) - 1) for value in values]
                              for shift, bits in channels))
    return Image(width, height, rows, tuple(bits for _, bits in channels))
