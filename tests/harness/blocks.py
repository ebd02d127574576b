"""Pictures read back at a desktop scale, scale 1 being just a scale: every
canvas pixel must be a whole scale x scale block, and one pixel of each block
must give the picture the clock draws at scale 1. A face that does not read
right is kept as pictures to look at (evidence.py).
"""

import re
import time

from .evidence import expected_pixels, keep_failed_face
from .face import decode_face, read_face
from .pictures import Image


def whole_blocks(image, scale):
    """True when every scale x scale block of the picture is of one colour."""
    rows = image.rows
    for top in range(0, image.height, scale):
        first = rows[top]
        if any(rows[top + step] != first for step in range(1, scale)):
            return False
        if any(channel[offset::scale] != channel[0::scale] for channel in first for offset in range(1, scale)):
            return False
    return True


def shrunk(image, scale):
    """One pixel of each scale x scale block."""
    return Image(image.width // scale, image.height // scale,
                 [tuple(channel[0::scale] for channel in image.rows[y]) for y in range(0, image.height, scale)],
                 image.bits)


def _whole_part(image, scale):
    """The picture without a part block at the right or bottom edge (a window not a multiple of the scale)."""
    width, height = image.width // scale * scale, image.height // scale * scale
    if (width, height) == (image.width, image.height):
        return image
    return Image(width, height, [tuple(channel[:width] for channel in image.rows[y]) for y in range(height)],
                 image.bits)


def _read(image, scale):
    whole = _whole_part(image, scale)
    if not whole_blocks(whole, scale):
        raise AssertionError("a canvas pixel is not shown as a whole %d x %d block" % (scale, scale))
    return decode_face(shrunk(whole, scale) if scale > 1 else whole)


def meant_time(image, scale=1):
    """The time a wrong face most likely meant: its text where that reads as a
    time of day, else its rows read as binary (anything but a filled square
    counting as 0); midnight where not even the face's place can be read."""
    try:
        text, rows, _ = read_face(shrunk(_whole_part(image, scale), scale))
    except AssertionError:
        return 0, 0, 0
    match = re.fullmatch(r"(\d\d):(\d\d):(\d\d)", text)
    if match:
        hour, minute, second = (int(part) for part in match.groups())
        if hour <= 23 and minute <= 59 and second <= 59:
            return hour, minute, second
    values = [int("".join("1" if digit == "1" else "0" for digit in row), 2) for row in rows]
    return tuple(min(value, limit) for value, limit in zip(values, (23, 59, 59)))


def _shown(failure, image, scale, at=None):
    """The failure, its message naming the pictures kept of it."""
    return AssertionError("%s\n%s" % (failure, keep_failed_face(image, scale, at or meant_time(image, scale))))


def face_in_blocks(image, scale=1, expected=None):
    """The (hour, minute, second) of a picture whose every pixel is a whole
    block of `scale`, and that is `expected` if given; AssertionError where a
    block is split or the face is wrong, with pictures of it kept. Only whole
    blocks are read: a part block at the right or bottom edge is left out."""
    try:
        face = _read(image, scale)
    except AssertionError as wrong:
        raise _shown(wrong, image, scale, expected) from None
    if expected is not None and face != tuple(expected):
        raise _shown("the face shows %r, not %r" % (face, tuple(expected)), image, scale, expected)
    return face


def assert_picture_of(image, at, scale=1):
    """Every pixel is that of a correct face of `at`, read exactly at the
    picture's channel widths (where the face's colours are no longer those of
    the canvas, as at 15 or 16 bits a pixel); AssertionError naming the first
    wrong ones otherwise, with pictures of it kept."""
    expected = expected_pixels(image, scale, at)
    wrong = [(x, y, image.pixel(x, y), expected(x, y)) for y in range(image.height) for x in range(image.width)
             if image.pixel(x, y) != expected(x, y)]
    if wrong:
        raise _shown("%d pixels differ, the first (x, y, shown, expected): %r" % (len(wrong), wrong[:10]),
                     image, scale, at)


def times_of_cycle(at, cycle):
    """The times a clock started at `at` may show in its cycle `cycle`: each
    cycle moves the time on by one second, now and then by two."""
    start = at[0] * 3600 + at[1] * 60 + at[2]
    return [((start + k) // 3600 % 24, (start + k) // 60 % 60, (start + k) % 60)
            for k in range(cycle - 1, 2 * cycle - 1)]


def assert_picture_of_cycle(image, at, cycle, scale=1):
    """assert_picture_of for one of the times the cycle may show."""
    times = times_of_cycle(at, cycle)
    for when in times[1:]:
        expected = expected_pixels(image, scale, when)
        if all(image.pixel(x, y) == expected(x, y) for y in range(image.height) for x in range(image.width)):
            return
    assert_picture_of(image, times[0], scale)


def held_picture(clock, capture, judge, seconds=15, cycles=4):
    """judge(picture, cycle) of a picture taken while the program is held
    stopped in the pause of the next cycle to end (clock.held()): it cannot
    move on however long the capture takes. Where judge raises AssertionError
    (right after the window opens the window manager may still be maximising
    it, and on Wayland the cycle's last row may not be committed yet when the
    program stops) the program is let go on a moment and the window read
    again, until the next cycle begins; then the cycle after is read, up to
    `cycles` of them. Returns judge's value; raises its last failure."""
    first = len(clock.line_times) // 3 + 1
    failure = None
    for cycle in range(first, first + cycles):
        if not clock.wait_lines(3 * cycle, seconds):
            # Whether the program ended (and how) or stood still tells a stall from an ending.
            code = clock.process.poll()
            how = "no line for %d seconds" % seconds if code is None else "the program ended with %d" % code
            raise AssertionError("cycle %d never ended, %s: %r" % (cycle, how, bytes(clock.errors)))
        while True:
            with clock.held():
                if len(clock.line_times) != 3 * cycle:
                    # Held too late: a whole second's pause had gone by.
                    failure = failure or AssertionError("cycle %d was over before the program was held" % cycle)
                    break
                try:
                    return judge(capture(), cycle)
                except AssertionError as wrong:
                    failure = wrong
            time.sleep(0.05)
    raise failure


def next_face(clock, capture, scale=1, seconds=15, crop=None):
    """The face of the next cycle to end that reads whole, read while the
    program is held in its pause (held_picture), and that cycle's number.
    `capture()` gives the window's picture; `crop(picture)`, if given, the part
    that holds the face. Where no cycle of four reads whole, the last picture
    read is kept to look at."""
    first = len(clock.line_times) // 3 + 1
    read = []

    def judge(image, cycle):
        read[:] = [crop(image) if crop else image]
        return _read(read[0], scale), cycle
    try:
        return held_picture(clock, capture, judge, seconds)
    except AssertionError as failure:
        if not read:
            raise
        raise _shown("no whole face in cycles %d to %d: %s" % (first, first + 3, failure), read[0], scale) from None
