"""The pictures a face that does not read right leaves behind: the capture as
it was, and its difference from the face it meant, red exactly where it is wrong.

    PYTHONPATH=tests python3 tests/harness/test_failed_face_pictures.py
"""

import os
import pathlib
import re
import tempfile
import unittest
from unittest import mock

from harness import evidence
from harness.blocks import assert_picture_of, face_in_blocks
from harness.face import BLACK, expected_picture
from harness.pictures import WRONG, Image, eight_bits, read_png

AT = (9, 5, 3)
CANVAS = (190, 110)  # the face and a black margin


def capture_of(at, scale, bits=(8, 8, 8), wrong=()):
    """The picture a correct window of `at` gives at `scale` and channel widths
    `bits`, with each screen pixel of `wrong` turned a colour the face never has."""
    face = expected_picture(*at)
    quantise = Image(0, 0, [], bits).quantised
    rows = []
    for y in range(CANVAS[1] * scale):
        pixels = [quantise(face.get((x // scale, y // scale), BLACK)) for x in range(CANVAS[0] * scale)]
        for x, wrong_y in wrong:
            if wrong_y == y:
                pixels[x] = quantise((0, 0, 255))
        rows.append(tuple(list(channel) for channel in zip(*pixels)))
    return Image(CANVAS[0] * scale, CANVAS[1] * scale, rows, bits)


class FailedFacePicturesTest(unittest.TestCase):
    def setUp(self):
        folder = self.enterContext(tempfile.TemporaryDirectory())
        self.enterContext(mock.patch.dict(os.environ, BINCLOCK_TEST_ARTIFACTS=folder))
        self.enterContext(mock.patch.object(evidence, "_folder", None))

    def test_each_wrong_pixel_is_red_at_its_place_and_the_capture_is_kept_as_it_was(self):
        square = (25 * 6 + 10 + 5, 50 + 5)  # inside the minute row's 1, a filled square
        glyph_cell = (10 + 8 * 7, 10)  # the last text cell, the second's 3
        cases = (
            # One screen pixel of a block: the block is split.
            ("split block", 2, (8, 8, 8), [(2 * square[0] + 1, 2 * square[1])]),
            # A whole block in a glyph: the text no longer reads, the rows tell the time.
            ("wrong glyph", 2, (8, 8, 8), [(2 * glyph_cell[0] + dx, 2 * glyph_cell[1] + dy)
                                           for dx in (0, 1) for dy in (0, 1)]),
            # A stray pixel on the black.
            ("stray pixel", 1, (8, 8, 8), [(170, 100)]),
            # The same at 16 bits a pixel, whose face colours are quantised: no face reads
            # there, a test that knows the time compares the picture with it.
            ("stray pixel at 16 bits", 1, (5, 6, 5), [(170, 100)]),
        )
        for name, scale, bits, wrong in cases:
            with self.subTest(name):
                image = capture_of(AT, scale, bits, wrong)
                with self.assertRaises(AssertionError) as failure:
                    if bits == (8, 8, 8):
                        face_in_blocks(image, scale)
                    else:
                        assert_picture_of(image, AT, scale)
                message = str(failure.exception)
                named = re.search(r"picture: (\S+); difference from 09:05:03: (\S+)$", message)
                self.assertTrue(named, message)
                captured, difference = (read_png(pathlib.Path(path).read_bytes()) for path in named.groups())
                self.assertEqual(captured.rows, [tuple(bytes(channel) for channel in row)
                                                 for row in eight_bits(image).rows])
                red = {(x, y) for y in range(difference.height) for x in range(difference.width)
                       if difference.pixel(x, y) == WRONG}
                self.assertEqual(red, set(wrong))
                # The rest dimmed: the face stays there to see, darker.
                square_pixel = difference.pixel(scale * (square[0] + 2), scale * square[1])
                self.assertEqual(square_pixel, tuple(value // 3 for value in captured.pixel(scale * (square[0] + 2),
                                                                                            scale * square[1])))
                self.assertNotEqual(square_pixel, BLACK)

    def test_a_correct_face_reads_and_leaves_nothing_behind(self):
        self.assertEqual(face_in_blocks(capture_of(AT, 3), 3), AT)
        assert_picture_of(capture_of(AT, 1, (5, 6, 5)), AT)
        self.assertEqual(os.listdir(os.environ["BINCLOCK_TEST_ARTIFACTS"]), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
