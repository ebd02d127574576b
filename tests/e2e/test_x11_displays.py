"""End-to-end tests of the Linux program on X displays other than the usual
one: TrueColor depths of 15, 16 and 30 bits read back pixel by pixel (also
after the window was covered), letters of other keyboard layouts, and a
connection closed by another client.
"""

import math
import os
import subprocess
import tempfile
import time
import unittest

from harness import ROOT
from harness.blocks import assert_picture_of_cycle, face_in_blocks, held_picture, next_face
from harness.displays import find_window_named
from harness.face import seconds_of_day
from harness.sessions import LinuxSession

BINARY = os.environ.get("BINCLOCK", os.path.join(ROOT, "build", "linux", "binclock"))


def set_resources(display, text):
    """The root window's RESOURCE_MANAGER, as xrdb or a settings daemon sets it."""
    subprocess.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", text],
                   env=display.env(), check=True, timeout=20)


class X11DisplaysTest(unittest.TestCase):
    def session(self, depth=24, width=320, height=240):
        """The program on an Xvfb of that depth and size, without a window manager."""
        return self.enterContext(LinuxSession(BINARY, width, height, depth, window_manager=False))

    def start(self, session, at=None, **env):
        clock = session.start(at, **env)
        self.addCleanup(clock.stop)
        window = session.window_of(clock)
        self.assertTrue(clock.wait_lines(3), "no first cycle: %r" % bytes(clock.errors))
        return clock, window

    def test_the_face_stays_whole_at_any_screen_and_scale(self):
        # (screen, resources, GDK_SCALE, the block expected): the largest whole
        # block not above the desktop's scale that keeps the face's 181 x 101.
        for (width, height), resources, gdk_scale, scale in (
                ((320, 240), "Xft.dpi:\t192\n", None, 1),
                ((1024, 768), "Xft.dpi:\t1000000000\n", None, 5),
                ((400, 300), None, "100", 2),
                ((640, 480), "Xft.dpi:\t192\n", "", 1),
                ((640, 480), "Xft.dpi:\t96\n", "2x", 2)):
            with self.subTest(screen=(width, height), resources=resources, GDK_SCALE=gdk_scale):
                session = self.session(width=width, height=height)
                if resources:
                    set_resources(session.display, resources)
                clock, window = self.start(session, **({} if gdk_scale is None else {"GDK_SCALE": gdk_scale}))
                image = session.capture(window)
                self.assertEqual((image.width, image.height), (width // scale * scale, height // scale * scale))
                next_face(clock, lambda: session.capture(window), scale)
                self.assertEqual(bytes(clock.errors), b"")

    def test_a_screen_smaller_than_the_face_gives_the_screen_not_nothing(self):
        session = self.session(width=64, height=48)
        clock, window = self.start(session, GDK_SCALE="100")
        image = session.capture(window)
        self.assertEqual((image.width, image.height), (64, 48))
        self.assertEqual(bytes(clock.errors), b"")

    def test_a_work_area_beyond_the_screen_is_taken_within_it(self):
        for work_area in ("0, 0, 40000, 30000", "0, 0, 4294967295, 768", "100, 50, 4294967295, 4294967295"):
            with self.subTest(work_area=work_area):
                session = self.session(width=1024, height=768)
                subprocess.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", work_area],
                               env=session.display.env(), check=True, timeout=20)
                clock, window = self.start(session)
                image = session.capture(window)
                left, top = (int(n) for n in work_area.split(",")[:2])
                self.assertEqual((image.width, image.height), (1024 - left, 768 - top))
                next_face(clock, lambda: session.capture(window), 1)
                self.assertEqual(bytes(clock.errors), b"")

    def test_a_work_area_smaller_than_the_face_gives_the_face_on_a_screen_that_holds_it(self):
        session = self.session(width=1024, height=768)
        subprocess.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0, 0, 150, 80"],
                       env=session.display.env(), check=True, timeout=20)
        clock, window = self.start(session)
        image = session.capture(window)
        self.assertEqual((image.width, image.height), (181, 101))
        self.assertFalse(session.is_maximised(window))
        next_face(clock, lambda: session.capture(window), 1)
        self.assertEqual(bytes(clock.errors), b"")

    def test_a_new_scale_while_the_window_is_made_is_applied_when_it_shows(self):
        # The program is held after measuring the screen at 96 dpi and before
        # making its window; the desktop turns to 192 dpi in between.
        hold = os.path.join(self.enterContext(tempfile.TemporaryDirectory()), "hold")
        session = self.session(width=640, height=480)
        set_resources(session.display, "Xft.dpi:\t96\n")
        clock = session.start(LD_PRELOAD=os.environ["HOLD_DISPLAY"], BINCLOCK_HOLD=hold)
        self.addCleanup(clock.stop)
        deadline = time.monotonic() + 30
        while not os.path.exists(hold + ".held"):
            self.assertLess(time.monotonic(), deadline, "the program never reached its window: %r" % bytes(clock.errors))
            time.sleep(0.05)
        set_resources(session.display, "Xft.dpi:\t192\n")
        open(hold, "w").close()
        window = session.window_of(clock)
        self.assertTrue(clock.wait_lines(3), "no first cycle: %r" % bytes(clock.errors))
        next_face(clock, lambda: session.capture(window), 2)
        self.assertEqual(bytes(clock.errors), b"")

    def test_every_truecolor_depth_shows_the_canvas_as_its_masks_quantise_it(self):
        for depth in (15, 16, 30):
            with self.subTest(depth=depth):
                session = self.session(depth)
                clock, window = self.start(session, (10, 42, 17))

                def judge(image, cycle):
                    self.assertEqual((image.width, image.height), session.display.size)
                    assert_picture_of_cycle(image, (10, 42, 17), cycle)
                held_picture(clock, lambda: session.capture(window), judge)
                session.press(window, "q")
                self.assertEqual(clock.wait_exit(), 0)

    def test_at_the_desktop_s_scale_each_canvas_pixel_is_a_whole_block(self):
        other = "Xft.antialias:\t1\nXft.hinting:\t1\n"
        for resources, gdk_scale, scale in ((other + "Xft.dpi:\t192\n", None, 2),
                                            (other + "Xft.dpi:\t144\n", None, 1),
                                            ("Xft.dpi:\t96\n", "3", 3)):
            with self.subTest(resources=resources, GDK_SCALE=gdk_scale):
                session = self.session(width=640, height=480)
                set_resources(session.display, resources)
                clock, window = self.start(session, **({"GDK_SCALE": gdk_scale} if gdk_scale else {}))
                face, _ = next_face(clock, lambda: session.capture(window), scale)
                self.assertIn((seconds_of_day(time.gmtime()[3:6]) - seconds_of_day(face)) % 86400,
                              range(3 + math.ceil(clock.lost_seconds)))
                self.assertEqual(bytes(clock.errors), b"")

    def test_a_new_scale_of_the_desktop_takes_effect_while_it_runs(self):
        session = self.session(width=640, height=480)
        display = session.display
        clock, window = self.start(session)
        next_face(clock, lambda: session.capture(window), 1)
        set_resources(display, "Xft.dpi:\t192\n")
        next_face(clock, lambda: session.capture(window), 2)
        set_resources(display, "Xft.dpi:\t288\n")
        next_face(clock, lambda: session.capture(window), 3)
        # Uncovered, it is repainted at the new scale.
        self.read_uncovered(clock, session, window, "640x480+0+0", lambda image, cycle: face_in_blocks(image, 3))
        self.assertEqual(bytes(clock.errors), b"")

    def test_a_window_uncovered_is_repainted_from_the_canvas(self):
        # At depth 16 the repaint, too, must turn canvas colours into the visual's pixels.
        session = self.session(16)
        display = session.display
        clock, window = self.start(session, (10, 42, 17))
        self.read_uncovered(clock, session, window, "%dx%d+0+0" % display.size,
                            lambda image, cycle: assert_picture_of_cycle(image, (10, 42, 17), cycle))

    def read_uncovered(self, clock, session, window, geometry, judge):
        """judge(picture, cycle) of the window once a window covering it has gone,
        in the same cycle: the clock's own drawing of the next would hide a missing
        repaint. The cover comes and goes while the program is held in a pause;
        then the program is let go to repaint, and read held again until the
        picture passes or the next cycle begins (then it is tried once more, twice)."""
        display = session.display
        failure = "the next cycle began before a picture was read"
        for attempt in range(3):
            self.assertTrue(clock.wait_lines(len(clock.line_times) // 3 * 3 + 3))
            with clock.held():
                lines = len(clock.line_times)
                cover = subprocess.Popen(["xclock", "-geometry", geometry], env=display.env(),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.addCleanup(lambda: cover.poll() is None and cover.kill())
                find_window_named(display, "xclock")
                cover.kill()
                cover.wait()
                display.xdotool("sleep", "0.1")  # the server has unmapped it
            if lines % 3:
                continue
            while True:
                with clock.held():
                    if len(clock.line_times) != lines:
                        break
                    try:
                        return judge(session.capture(window), lines // 3)
                    except AssertionError as wrong:
                        failure = wrong
                time.sleep(0.05)
        raise AssertionError("not repainted within its cycle, three times: %s" % failure)

    def test_a_display_without_truecolor_is_refused_with_its_reason(self):
        session = self.session(8)
        result = subprocess.run(session.command(), env=session.env(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.split(b"\r\n"), [
            b"Window creation failed: the display has no TrueColor visual",
            b"Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)", b""])

    def test_letters_of_other_layouts_end_it(self):
        # The letter on the key where a US keyboard has A.
        for layout, letter in (("ru", "Cyrillic_ef"), ("gr", "Greek_alpha"), ("il", "hebrew_shin")):
            with self.subTest(layout=layout):
                session = self.session()
                subprocess.run(["setxkbmap", "-layout", layout], env=session.display.env(), check=True, timeout=20)
                clock, window = self.start(session)
                session.press(window, letter)
                self.assertEqual(clock.wait_exit(), 0)
                self.assertEqual(bytes(clock.errors), b"")

    def test_a_connection_closed_by_another_client_says_so(self):
        for killer in (["xdotool", "windowkill"], ["xkill", "-id"]):
            with self.subTest(killer=killer[0]):
                session = self.session()
                clock, window = self.start(session)
                subprocess.run(killer + [str(window)], env=session.display.env(), stdout=subprocess.DEVNULL,
                               timeout=20)
                self.assertEqual(clock.wait_exit(), 1)
                self.assertEqual(bytes(clock.errors), b"binclock: the X server closed the clock's connection at "
                                                      b"another client's request\r\n")
                self.assertIsNone(session.display.server.poll(), "the X server should live on")


if __name__ == "__main__":
    unittest.main(verbosity=2)
