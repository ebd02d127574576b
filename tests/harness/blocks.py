"""Pictures read back at a desktop scale: every canvas pixel must be a whole
scale x scale block, and one pixel of each block must give the picture the
clock draws at scale 1."""

from .face import decode_face, shrunk, whole_blocks
from .pictures import Image


def face_in_blocks(image, scale):
    """The (hour, minute, second) of a picture whose every pixel is a whole
    block of `scale`; AssertionError where a block is split or the face is
    wrong. Only whole blocks are read: a part block at the right or bottom
    edge (a window not a multiple of the scale) is left out."""
    width, height = image.width // scale * scale, image.height // scale * scale
    whole = Image(width, height, [tuple(channel[:width] for channel in image.rows[y]) for y in range(height)],
                  image.bits)
    if not whole_blocks(whole, scale):
        raise AssertionError("a canvas pixel is not shown as a whole %d x %d block" % (scale, scale))
    return decode_face(shrunk(whole, scale))


def next_face_in_blocks(clock, capture, scale, seconds=15):
    """The face of the next cycle to end that reads whole in blocks of
    `scale`, and that cycle's number: read once its last line is out, the
    cycle after where the picture was not yet whole (a window still being
    maximised, a loaded machine)."""
    first = len(clock.line_times) // 3 + 1
    failure = None
    for cycle in range(first, first + 4):
        if not clock.wait_lines(3 * cycle, seconds):
            raise AssertionError("cycle %d never ended: %r" % (cycle, bytes(clock.errors)))
        try:
            return face_in_blocks(capture(), scale), cycle
        except AssertionError as wrong:
            failure = wrong
    raise AssertionError("no whole face in cycles %d to %d: %s" % (first, first + 3, failure))
