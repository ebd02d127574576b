"""What a face that does not read right leaves behind to be looked at, in CI
too: the captured picture as a PNG and a picture of where it differs from the
face it was meant to show (matching pixels dimmed, wrong ones red).

    BINCLOCK_TEST_ARTIFACTS  the folder for them (default: a new folder under
                             the system's temporary one, kept after the run)
"""

import itertools
import os
import sys
import tempfile

from .face import BLACK, expected_picture
from .pictures import difference, png_of

# Owner: keep_failed_face, on the test's thread (no lock: no test keeps faces from
# two threads); the folder is made at the first failure of a run.
_folder = None
_numbers = itertools.count(1)


def folder():
    """The folder failed faces go to, made when first asked for."""
    global _folder
    if _folder is None:
        _folder = os.environ.get("BINCLOCK_TEST_ARTIFACTS") or tempfile.mkdtemp(prefix="binclock-faces-")
        os.makedirs(_folder, exist_ok=True)
    return _folder


def expected_pixels(image, scale, at):
    """The pixel at (x, y) of a correct face of `at` in a picture like this one:
    each canvas pixel a scale x scale block, colours at its channel widths."""
    face = expected_picture(*at)
    colours = {}

    def pixel(x, y):
        rgb = face.get((x // scale, y // scale), BLACK)
        if rgb not in colours:
            colours[rgb] = image.quantised(rgb)
        return colours[rgb]
    return pixel


def keep_failed_face(image, scale, at):
    """Writes the picture and its difference from the face of `at`, each canvas
    pixel a scale x scale block; returns a line naming both files, which is also
    printed, for the failure's message."""
    stem = os.path.join(folder(), "face-%d-%d" % (os.getpid(), next(_numbers)))
    paths = (stem + "-captured.png", stem + "-difference.png")
    for path, picture in zip(paths, (image, difference(image, expected_pixels(image, scale, at)))):
        with open(path, "wb") as out:
            out.write(png_of(picture))
    line = "picture: %s; difference from %02d:%02d:%02d: %s" % (paths[0], *at, paths[1])
    print(line, file=sys.stderr)
    return line
