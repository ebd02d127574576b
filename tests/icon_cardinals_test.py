"""The converter that makes the X11 window's icon from the packaged PNGs
(packaging/icons/icon_cardinals.py): it must read every filter a PNG writer may
choose and keep each channel in its place, which the grey packaged icon cannot
show. The fixtures are written by netpbm's pnmtopng, a PNG writer of its own.

    PYTHONPATH=packaging/icons python3 tests/icon_cardinals_test.py
"""

import os
import subprocess
import tempfile
import unittest

import icon_cardinals

WIDTH, HEIGHT = 20, 20
# Many colours, so that pnmtopng writes RGB rather than a palette; no two channels alike.
RGB = [((x * 13 + y * 7) % 256, (x * x + y * 31) % 256, (255 - x * 5 - y * 3) % 256)
       for y in range(HEIGHT) for x in range(WIDTH)]
ALPHA = [(x * y * 3) % 256 for y in range(HEIGHT) for x in range(WIDTH)]


class IconCardinalsTest(unittest.TestCase):
    def setUp(self):
        self.folder = self.enterContext(tempfile.TemporaryDirectory())
        self.ppm = os.path.join(self.folder, "colours.ppm")
        with open(self.ppm, "wb") as ppm:
            ppm.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT) + bytes(channel for pixel in RGB for channel in pixel))
        self.pgm = os.path.join(self.folder, "alpha.pgm")
        with open(self.pgm, "wb") as pgm:
            pgm.write(b"P5\n%d %d\n255\n" % (WIDTH, HEIGHT) + bytes(ALPHA))

    def png(self, *options):
        path = os.path.join(self.folder, "icon.png")
        with open(path, "wb") as png:
            subprocess.run(["pnmtopng", *options, self.ppm], stdout=png, stderr=subprocess.DEVNULL, check=True)
        return path

    def test_every_filter_reads_back_as_the_pixels_written_alpha_red_green_blue(self):
        for alpha in (False, True):
            for png_filter in ("-nofilter", "-sub", "-up", "-avg", "-paeth"):
                with self.subTest(alpha=alpha, png_filter=png_filter):
                    options = ["-force", png_filter] + (["-alpha=" + self.pgm] if alpha else [])
                    width, height, pixels = icon_cardinals.read_png(self.png(*options))
                    opacity = ALPHA if alpha else [0xFF] * len(RGB)
                    self.assertEqual((width, height), (WIDTH, HEIGHT))
                    self.assertEqual(pixels, [a << 24 | r << 16 | g << 8 | b for a, (r, g, b) in zip(opacity, RGB)])

    def test_a_png_it_cannot_read_stops_the_build(self):
        # Few colours: pnmtopng writes a palette image.
        with open(self.ppm, "wb") as ppm:
            ppm.write(b"P6\n2 1\n255\n\xff\x00\x00\x00\x00\xff")
        with self.assertRaises(SystemExit):
            icon_cardinals.read_png(self.png())


if __name__ == "__main__":
    unittest.main(verbosity=2)
