"""End-to-end tests of the Linux program on Wayland under KDE Plasma's
compositor, KWin (harness/kde.py): the window asks for KWin's title bar and
gets it, its face is exact at the output's own resolution at scale 1, 2 and
150 % and when the scale changes while it runs, and a key, KWin's close
button or many windows closed at once end it with 0.

    BINCLOCK     the program (default build/linux/binclock)
"""

import os
import re
import unittest

from harness import ROOT
from harness.blocks import next_face
from harness.displays import wait_for
from harness.face import seconds_of_day
from harness.kde import KdeSession
from harness.pictures import close_button

BINARY = os.path.abspath(os.environ.get("BINCLOCK", os.path.join(ROOT, "build", "linux", "binclock")))
# A whole number of logical pixels at 150 % and at 200 %.
SCREEN = (1200, 900)


def protocol_log(log):
    """A protocol log (WAYLAND_DEBUG) with every object named name@id, as libwayland before 1.23 wrote it."""
    return re.sub(rb"\b(\w+)#(\d+)\b", rb"\1@\2", log)


class KdeTest(unittest.TestCase):
    """One KWin at scale 1 for the class; a test that changes its scale sets it back."""

    @classmethod
    def setUpClass(cls):
        cls.session = cls.enterClassContext(KdeSession(BINARY, *SCREEN))

    def start(self, at=None, **env):
        clock = self.session.start(at, **env)
        self.addCleanup(clock.stop)
        self.assertTrue(clock.wait_lines(3, self.session.start_seconds), bytes(clock.errors))
        return clock

    def window_content(self):
        """The window's own picture, once KWin has given it its maximised size under the title bar."""
        def maximised():
            image = self.session.capture()
            return image if image.width == SCREEN[0] else None
        return wait_for(maximised, self.session.start_seconds, "the window maximised")

    def test_it_asks_for_kwin_s_title_bar_gets_it_and_a_key_ends_it(self):
        at = (12, 34, 56)
        clock = self.start(at, WAYLAND_DEBUG="client")
        content = self.window_content()
        face, cycle = next_face(clock, self.session.capture, 1, seconds=self.session.start_seconds)
        # Each cycle moves the time on by one second, now and then by two.
        self.assertIn(seconds_of_day(face) - seconds_of_day(at), range(cycle - 1, 2 * cycle - 1))
        # KWin's bar lies above the window, which has the rest of the screen.
        bar = SCREEN[1] - content.height
        self.assertIn(bar, range(16, 65))
        close_button(self.session.compositor.capture_area(0, 0, SCREEN[0], bar))
        self.session.press("a")
        self.assertEqual(clock.wait_exit(self.session.start_seconds), 0)
        # The window asks through xdg-decoration, leaving the mode to KWin, whose choice, 2, is
        # server-side. The log is read whole once the program has ended.
        log = protocol_log(bytes(clock.errors))
        self.assertRegex(log, rb"-> zxdg_decoration_manager_v1@\d+\.get_toplevel_decoration\(")
        self.assertRegex(log, rb"zxdg_toplevel_decoration_v1@\d+\.configure\(2\)")
        self.assertNotRegex(log, rb"libdecor|binclock:")

    def test_kwin_s_close_button_ends_it_with_zero(self):
        clock = self.start()
        content = self.window_content()
        next_face(clock, self.session.capture, 1, seconds=self.session.start_seconds)
        bar = SCREEN[1] - content.height
        x, y = close_button(self.session.compositor.capture_area(0, 0, SCREEN[0], bar))
        self.session.compositor.input.click(x, y)
        self.assertEqual(clock.wait_exit(self.session.start_seconds), 0)
        self.assertEqual(bytes(clock.errors), b"")

    def test_a_new_scale_takes_effect_while_it_runs(self):
        compositor = self.session.compositor
        self.addCleanup(compositor.set_scale, 1)
        clock = self.start()
        next_face(clock, self.session.capture, 1, seconds=self.session.start_seconds)
        # At 150 % KWin shows the window's pixels as they are, each block one of the output's pixels.
        for scale, block in ((2, 2), (1.5, 1), (1, 1)):
            compositor.set_scale(scale)
            self.window_content()
            next_face(clock, self.session.capture, block, seconds=self.session.start_seconds)
        self.session.press("a")
        self.assertEqual(clock.wait_exit(self.session.start_seconds), 0)
        self.assertEqual(bytes(clock.errors), b"")

    def test_many_windows_closed_at_once_each_end_with_zero(self):
        compositor = self.session.compositor
        before = compositor.window_count()
        clocks = [self.start() for _ in range(8)]
        wait_for(lambda: compositor.window_count() == before + len(clocks), self.session.start_seconds,
                 "every window shown")
        compositor.close_all_windows()
        for clock in clocks:
            self.assertEqual(clock.wait_exit(self.session.start_seconds), 0)
        self.assertEqual([bytes(clock.errors) for clock in clocks], [b""] * len(clocks))


class KdeScaleTest(unittest.TestCase):
    """KWin started at a scale: the window's first picture already at it."""

    def test_at_scale_2_and_150_percent_the_face_is_exact_at_the_output_s_resolution(self):
        # The output's size in logical pixels, its scale, and the block each of the clock's pixels is.
        for (width, height), scale, block in (((1024, 768), 2, 2), ((1024, 768), 1.5, 1)):
            with self.subTest(scale=scale), KdeSession(BINARY, width, height, scale=scale) as session:
                clock = session.start(WAYLAND_DEBUG="client")
                self.addCleanup(clock.stop)
                self.assertTrue(clock.wait_lines(3, session.start_seconds), bytes(clock.errors))
                pixels = int(width * scale)
                wait_for(lambda: session.capture().width == pixels, session.start_seconds,
                         "the window maximised")
                next_face(clock, session.capture, block, seconds=session.start_seconds)
                session.press("a")
                self.assertEqual(clock.wait_exit(session.start_seconds), 0)
                # The buffers are of the output's pixels: as wide as the output.
                made = re.findall(rb"\.create_buffer\(new id wl_buffer@\d+, 0, (\d+), (\d+),",
                                  protocol_log(bytes(clock.errors)))
                self.assertIn(pixels, {int(made_width) for made_width, _ in made})


if __name__ == "__main__":
    unittest.main(verbosity=2)
