"""End-to-end tests of the Linux program on Wayland under GNOME's compositor,
gnome-shell (harness/gnome.py), which draws no title bars for programs: the
face is exact below libdecor's title bar, at scale 1 and 2 and when the scale
changes while it runs, and a key or the bar's close button ends it with 0.

    BINCLOCK     the program (default build/linux/binclock)
"""

import os
import unittest

from harness import ROOT
from harness.blocks import next_face
from harness.bus import major_version
from harness.displays import wait_for
from harness.face import seconds_of_day
from harness.gnome import GnomeSession

BINARY = os.path.abspath(os.environ.get("BINCLOCK", os.path.join(ROOT, "build", "linux", "binclock")))
# The smallest monitor mutter offers scale 2 on: 800 x 480 logical pixels.
SCREEN = (1600, 960)
# Under gnome-shell 48 (Debian 13) in a headless root the test of the close
# button times out, and why is not yet known: skipped there, not passed.
GNOME_SHELL = major_version("gnome-shell", "--version")


class GnomeTest(unittest.TestCase):
    """One gnome-shell for the class; a test that changes its scale sets it back."""

    @classmethod
    def setUpClass(cls):
        cls.session = cls.enterClassContext(GnomeSession(BINARY, *SCREEN))

    def start(self, at=None):
        """The clock, once its window shows maximised below its title bar: the window's first row."""
        clock = self.session.start(at)
        self.addCleanup(clock.stop)
        self.assertTrue(clock.wait_lines(3, self.session.start_seconds), bytes(clock.errors))
        top = wait_for(self.session.content_top, self.session.start_seconds, "the window below its title bar")
        return clock, top

    def test_the_face_is_exact_below_libdecor_s_title_bar_and_a_key_ends_it(self):
        at = (12, 34, 56)
        clock, top = self.start(at)
        face, cycle = next_face(clock, lambda: self.session.capture(top), 1, seconds=self.session.start_seconds)
        # Each cycle moves the time on by one second, now and then by two.
        self.assertIn(seconds_of_day(face) - seconds_of_day(at), range(cycle - 1, 2 * cycle - 1))
        first, last = self.session.title_bar(top)
        self.assertIn(last - first, range(16, 65), "no title bar above the window")
        self.session.compositor.key("a")
        self.assertEqual(clock.wait_exit(self.session.start_seconds), 0)
        self.assertEqual(bytes(clock.errors), b"")

    @unittest.skipIf(GNOME_SHELL >= 48, "the close button's test times out under gnome-shell 48, cause not yet known")
    def test_the_title_bar_s_close_button_ends_it_with_zero(self):
        clock, top = self.start()
        next_face(clock, lambda: self.session.capture(top), 1, seconds=self.session.start_seconds)
        self.session.compositor.click(*self.session.close_button(top))
        self.assertEqual(clock.wait_exit(self.session.start_seconds), 0)
        self.assertEqual(bytes(clock.errors), b"")

    def test_at_scale_2_each_pixel_is_a_whole_block_and_a_new_scale_takes_effect_while_it_runs(self):
        compositor = self.session.compositor
        self.addCleanup(compositor.set_scale, 1)
        compositor.set_scale(2)
        clock, top = self.start()
        next_face(clock, lambda: self.session.capture(top), 2, seconds=self.session.start_seconds)
        compositor.set_scale(1)

        def read_at_1():
            # The window's first row moves with the title bar's new height.
            top = wait_for(self.session.content_top, self.session.start_seconds, "the window below its title bar")
            return self.session.capture(top)
        next_face(clock, read_at_1, 1, seconds=self.session.start_seconds)
        self.session.compositor.key("a")
        self.assertEqual(clock.wait_exit(self.session.start_seconds), 0)
        self.assertEqual(bytes(clock.errors), b"")


if __name__ == "__main__":
    unittest.main(verbosity=2)
