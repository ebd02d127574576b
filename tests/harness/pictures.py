"""Captured pictures as one Image: XWD captures of TrueColor windows of any
depth (15, 16, 24, 30 bits), binary PPMs as grim writes them, and PNGs; PNGs
written back, and the picture of where two pictures differ.

Each pixel comes back as its red, green and blue channel values at the
picture's own width; `Image.quantised` says what a canvas colour of 8 bits a
channel becomes at that width, so that tests can compare exactly.
"""

import collections
import struct
import zlib


class Image:
    """A captured picture: width, height and an (r, g, b) per pixel, each at its channel's width."""

    def __init__(self, width, height, rows, bits=(8, 8, 8)):
        self.width = width
        self.height = height
        self.bits = bits
        self.rows = rows  # per row: the red, green and blue values of each pixel, as three sequences

    def pixel(self, x, y):
        red, green, blue = self.rows[y]
        return red[x], green[x], blue[x]

    def row_is_black(self, y, start=0, end=None):
        end = self.width if end is None else end
        return not any(any(channel[start:end]) for channel in self.rows[y])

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
    """Parses an XWD file of a TrueColor (or DirectColor) window."""
    fields = struct.unpack(">25I", data[:100])
    header_size, version = fields[0], fields[1]
    width, height = fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    visual_class, masks = fields[13], fields[14:17]
    colours = fields[19]
    # TrueColor (4), or DirectColor (5), read through the same masks as if its
    # colour map were the identity (an X server's screen may have that visual).
    if version != 7 or visual_class not in (4, 5) or bits_per_pixel not in (16, 24, 32):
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


def read_ppm(data):
    """Parses a binary PPM of 8-bit channels, as grim writes it."""
    fields = []
    position = 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    position += 1  # the one whitespace byte before the pixels
    if fields[0] != b"P6" or fields[3] != b"255":
        raise AssertionError("unexpected PPM header %r" % fields)
    width, height = int(fields[1]), int(fields[2])
    rows = []
    for y in range(height):
        line = data[position + 3 * width * y:position + 3 * width * (y + 1)]
        rows.append((line[0::3], line[1::3], line[2::3]))
    return Image(width, height, rows)


# Samples a pixel of each PNG colour type: grey, RGB, palette index, grey and alpha, RGBA.
_PNG_SAMPLES = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def _paeth(left, up, up_left):
    estimate = left + up - up_left
    distances = abs(estimate - left), abs(estimate - up), abs(estimate - up_left)
    return (left, up, up_left)[distances.index(min(distances))]


def _unfiltered(data, height, stride, step):
    """The scanlines of a PNG's image data with each line's filter undone."""
    lines = []
    previous = bytearray(stride)
    for y in range(height):
        kind = data[y * (stride + 1)]
        line = bytearray(data[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up_left = previous[i - step] if i >= step else 0
            predictor = (0, left, previous[i], (left + previous[i]) // 2, _paeth(left, previous[i], up_left))[kind]
            line[i] = (line[i] + predictor) & 0xFF
        lines.append(line)
        previous = line
    return lines


def read_png(data):
    """Parses a PNG of up to 8 bits a sample, not interlaced; alpha is dropped."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError("not a PNG")
    position, chunks = 8, {}
    while position < len(data):
        length, kind = struct.unpack_from(">I4s", data, position)
        chunks.setdefault(kind, []).append(data[position + 8:position + 8 + length])
        position += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"][0])
    if depth > 8 or colour not in _PNG_SAMPLES or interlace:
        raise AssertionError("unexpected PNG: depth %d, colour type %d, interlace %d" % (depth, colour, interlace))
    samples = _PNG_SAMPLES[colour]
    stride = (width * samples * depth + 7) // 8
    lines = _unfiltered(zlib.decompress(b"".join(chunks[b"IDAT"])), height, stride, max(1, samples * depth // 8))
    palette = chunks[b"PLTE"][0] if colour == 3 else None
    rows = []
    for line in lines:
        if depth < 8:
            per_byte = 8 // depth
            line = bytes((line[i // per_byte] >> (8 - depth * (i % per_byte + 1))) & ((1 << depth) - 1)
                         for i in range(width * samples))
        if palette:
            rows.append(tuple(bytes(palette[3 * index + channel] for index in line) for channel in range(3)))
        elif colour in (0, 4):
            grey = bytes(line[0::samples])
            if depth < 8:
                grey = bytes(value * 255 // ((1 << depth) - 1) for value in grey)
            rows.append((grey, grey, grey))
        else:
            rows.append(tuple(bytes(line[channel::samples]) for channel in range(3)))
    return Image(width, height, rows)


def eight_bits(image):
    """The picture at 8 bits a channel, each channel's range stretched to 0 to 255."""
    if image.bits == (8, 8, 8):
        return image
    scales = [255 / ((1 << bits) - 1) for bits in image.bits]
    rows = [tuple(bytes(round(value * scale) for value in channel) for channel, scale in zip(row, scales))
            for row in image.rows]
    return Image(image.width, image.height, rows)


def png_of(image):
    """A PNG of the picture: 8-bit RGB, no filter, zlib as Python has it."""
    image = eight_bits(image)
    lines = bytearray()
    for red, green, blue in image.rows:
        pixels = bytearray(3 * image.width)
        pixels[0::3], pixels[1::3], pixels[2::3] = red, green, blue
        lines += b"\0" + pixels

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", image.width, image.height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(lines), 6))
            + chunk(b"IEND", b""))


WRONG = (255, 0, 0)


def difference(image, expected):
    """Where the picture is not what `expected(x, y)` (a pixel at the picture's own
    channel widths) says: wrong pixels red, the rest as captured at a third of
    their brightness, so that the face stays recognisable around the fault."""
    picture = eight_bits(image)
    rows = []
    for y in range(image.height):
        red, green, blue = (bytearray(channel[:image.width]) for channel in picture.rows[y])
        for x in range(image.width):
            if image.pixel(x, y) == expected(x, y):
                red[x], green[x], blue[x] = red[x] // 3, green[x] // 3, blue[x] // 3
            else:
                red[x], green[x], blue[x] = WRONG
        rows.append((bytes(red), bytes(green), bytes(blue)))
    return Image(image.width, image.height, rows)


def cropped(image, left, top, width, height):
    """The part of a picture from its pixel left, top, width x height."""
    rows = [tuple(channel[left:left + width] for channel in image.rows[y]) for y in range(top, top + height)]
    return Image(width, height, rows, image.bits)


def title_bar(image):
    """A title bar across the top of a picture, drawn by the window's
    decorations: its height (the rows whose edge pixels all have the colour
    of the top left one, not black) and the pixels inside it lighter than that
    colour, (x, y) each: its text and its buttons' glyphs. (0, []) where the
    top row is black."""
    background = image.pixel(0, 0)
    if not any(background):
        return 0, []
    height = 0
    while height < image.height and image.pixel(0, height) == background == image.pixel(image.width - 1, height):
        height += 1
    lighter = [(x, y) for y in range(height) for x in range(image.width)
               if sum(image.pixel(x, y)) > sum(background) + 150]
    return height, lighter


# The widest close button's glyph of the title bars read here.
BUTTON_WIDTH = 24


def close_button(image):
    """The middle of the close button in the picture of a title bar: the
    rightmost glyph of those that differ from the bar's own colour (its most
    common one), the pixels within a button's width of its right edge."""
    bar = collections.Counter(image.pixel(x, y) for y in range(image.height) for x in range(image.width))
    colour = bar.most_common(1)[0][0]
    glyph = [(x, y) for y in range(2, image.height - 2) for x in range(image.width - 64, image.width - 1)
             if sum(abs(a - b) for a, b in zip(image.pixel(x, y), colour)) > 120]
    if not glyph:
        raise AssertionError("no close button at the right end of the title bar")
    right = max(x for x, _ in glyph)
    glyph = [(x, y) for x, y in glyph if x > right - BUTTON_WIDTH]
    return sum(x for x, _ in glyph) // len(glyph), sum(y for _, y in glyph) // len(glyph)
