"""The clock face, as a picture must show it: its geometry, its font (read from
the program's own source so that both agree on every glyph), reading a face
out of a picture pixel by pixel, and the face or picture expected at a time.
Pictures at a desktop's scale are blocks.py's.

The face: eight 8 x 8 text cells from (10, 10), then three rows of 21 x 21
squares, column c from x = 25 c + 10; hours from column 2, minutes and seconds
from column 1. Everything else is black.
"""

import os
import re

from . import ROOT

SQUARE = (252, 252, 252)
GLYPH = (255, 255, 255)
BLACK = (0, 0, 0)

TEXT_ORIGIN = (10, 10)
TEXT_CELLS = 8
CELL = 8
ROW_TOPS = (20, 50, 80)
FIRST_COLUMNS = (2, 1, 1)  # hours, minutes, seconds
LAST_COLUMN = 6
SQUARE_SIZE = 21


def square_left(column):
    return 25 * column + 10


# The smallest picture that holds the whole face, from the origin.
FACE_SIZE = (square_left(LAST_COLUMN) + SQUARE_SIZE, ROW_TOPS[-1] + SQUARE_SIZE)


def load_font():
    path = os.path.join(ROOT, "src", "platform", "graphics", "font8x8.cpp")
    with open(path, encoding="utf-8") as source:
        rows = [int(bits, 2) for bits in re.findall(r"0b([01]{8})", source.read())]
    if len(rows) != 256 * 8:
        raise AssertionError("font source holds %d rows, not 2048" % len(rows))
    return [rows[i * 8:(i + 1) * 8] for i in range(256)]


FONT = load_font()


def _cell_left(index):
    return TEXT_ORIGIN[0] + CELL * index


def _glyph_pixels(code):
    """The (column, row) of each set pixel of a glyph."""
    glyph = FONT[code]
    return [(column, row) for row in range(CELL) for column in range(CELL) if glyph[row] & (0x80 >> column)]


def _square_pixels(left, top, filled):
    """The pixels of a filled square, or of its outline."""
    last = SQUARE_SIZE - 1
    return [(left + dx, top + dy) for dy in range(SQUARE_SIZE) for dx in range(SQUARE_SIZE)
            if filled or dx in (0, last) or dy in (0, last)]


# --- reading a face ---

def _read_square(image, column, top):
    left = square_left(column)
    filled = outline = empty = True
    for y in range(top, top + SQUARE_SIZE):
        for x in range(left, left + SQUARE_SIZE):
            pixel = image.pixel(x, y)
            border = y in (top, top + SQUARE_SIZE - 1) or x in (left, left + SQUARE_SIZE - 1)
            filled = filled and pixel == SQUARE
            empty = empty and pixel == BLACK
            outline = outline and pixel == (SQUARE if border else BLACK)
    return "1" if filled else "0" if outline else " " if empty else "?"


def _read_cell(image, cell_x, cell_y):
    for code in range(32, 127):
        glyph = FONT[code]
        if all(image.pixel(cell_x + column, cell_y + row) == (GLYPH if glyph[row] & (0x80 >> column) else BLACK)
               for row in range(CELL) for column in range(CELL)):
            return chr(code)
    return "?"


def _rest_is_black(image):
    """Everything but the text cells and the squares is black."""
    text_x, text_y = TEXT_ORIGIN
    for y in range(image.height):
        if text_y <= y < text_y + CELL:
            if not (image.row_is_black(y, 0, text_x) and image.row_is_black(y, _cell_left(TEXT_CELLS))):
                return False
        elif any(top <= y < top + SQUARE_SIZE for top in ROW_TOPS):
            # Column 1 of the hours' row is empty: a correct face shows nothing there either.
            spans = [(0, square_left(1))] + [(square_left(c) + SQUARE_SIZE, square_left(c + 1))
                                             for c in range(1, LAST_COLUMN)]
            spans.append((square_left(LAST_COLUMN) + SQUARE_SIZE, image.width))
            if not all(image.row_is_black(y, start, end) for start, end in spans):
                return False
        elif not image.row_is_black(y):
            return False
    return True


def read_face(image):
    """The face as drawn: text, three rows of '1', '0', ' ' or '?', and whether the rest is black."""
    if image.width < FACE_SIZE[0] or image.height < FACE_SIZE[1]:
        raise AssertionError("window of %dx%d is too small for the face" % (image.width, image.height))
    text = "".join(_read_cell(image, _cell_left(i), TEXT_ORIGIN[1]) for i in range(TEXT_CELLS))
    rows = ["".join(_read_square(image, column, top) for column in range(1, LAST_COLUMN + 1)) for top in ROW_TOPS]
    return text, rows, _rest_is_black(image)


def seconds_of_day(time_of_day):
    hour, minute, second = time_of_day
    return hour * 3600 + minute * 60 + second


def expected_face(hour, minute, second):
    """What read_face gives for a correct face of this time."""
    rows = [format(value, "b").zfill(LAST_COLUMN + 1 - first).rjust(LAST_COLUMN)
            for value, first in zip((hour, minute, second), FIRST_COLUMNS)]
    return "%02d:%02d:%02d" % (hour, minute, second), rows, True


def decode_face(image):
    """The (hour, minute, second) a correct face shows; AssertionError naming what is wrong otherwise."""
    text, rows, rest_black = read_face(image)
    match = re.fullmatch(r"(\d\d):(\d\d):(\d\d)", text)
    if not match:
        raise AssertionError("text cells read %r; rows %r" % (text, rows))
    hour, minute, second = (int(part) for part in match.groups())
    if hour > 23 or minute > 59 or second > 59:
        raise AssertionError("text %r is no time of day" % text)
    expected = expected_face(hour, minute, second)
    if (text, rows, rest_black) != expected:
        raise AssertionError("face %r does not match %r" % ((text, rows, rest_black), expected))
    return hour, minute, second


def expected_picture(hour, minute, second):
    """The face's pixels that are not black, as {(x, y): (r, g, b)}."""
    text, rows, _ = expected_face(hour, minute, second)
    picture = {}
    for i, character in enumerate(text):
        for column, row in _glyph_pixels(ord(character)):
            picture[(_cell_left(i) + column, TEXT_ORIGIN[1] + row)] = GLYPH
    for top, digits in zip(ROW_TOPS, rows):
        for column, digit in enumerate(digits, start=1):
            if digit in "01":
                for xy in _square_pixels(square_left(column), top, digit == "1"):
                    picture[xy] = SQUARE
    return picture

