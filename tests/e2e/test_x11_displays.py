"""End-to-end tests of the Linux program on X displays other than the usual
one: TrueColor depths of 15, 16 and 30 bits read back pixel by pixel (also
after the window was covered), letters of other keyboard layouts, and a
connection closed by another client.
"""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blocks import face_in_blocks, next_face_in_blocks  # noqa: E402
from clockface import (FONT, GLYPH, ROW_TOPS, SQUARE, RunningClock, VirtualDisplay,  # noqa: E402
                       capture_window, expected_face, find_window, seconds_of_day, square_left, wait_for)

BINARY = os.environ.get("BINCLOCK", os.path.join(os.path.dirname(__file__), "..", "..", "build", "linux",
                                                 "binclock"))
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
# A sanitizer runtime must otherwise come first among the preloaded libraries.
SANITIZER_ENV = {"ASAN_OPTIONS": "verify_asan_link_order=0", "TZ": "UTC"}


class Display(VirtualDisplay):
    """Xvfb of a given depth, without a window manager."""

    def __init__(self, depth=24, width=320, height=240):
        super().__init__(width, height, window_manager=False)
        self.depth = depth

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx%d" % (*self.size, self.depth),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start at depth %d" % self.depth)
        self.name = ":" + number
        return self


def expected_picture(hour, minute, second):
    """The face's pixels that are not black, as {(x, y): (r, g, b)}."""
    text, rows, _ = expected_face(hour, minute, second)
    picture = {}
    for i, character in enumerate(text):
        glyph = FONT[ord(character)]
        for row in range(8):
            for column in range(8):
                if glyph[row] & (0x80 >> column):
                    picture[(10 + 8 * i + column, 10 + row)] = GLYPH
    for top, digits in zip(ROW_TOPS, rows):
        for column, digit in enumerate(digits, start=1):
            left = square_left(column)
            for y in range(top, top + 21):
                for x in range(left, left + 21):
                    border = y in (top, top + 20) or x in (left, left + 20)
                    if digit == "1" or (digit == "0" and border):
                        picture[(x, y)] = SQUARE
    return picture


def find_window_named(display, name):
    """A visible window whose name is `name`."""
    def found():
        return display.xdotool("search", "--onlyvisible", "--name", "^%s$" % name).split("\n")[0]
    return int(wait_for(found, 15, "the window " + name))


def set_resources(display, text):
    """The root window's RESOURCE_MANAGER, as xrdb or a settings daemon sets it."""
    subprocess.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", text],
                   env=display.env(), check=True, timeout=20)


class X11DisplaysTest(unittest.TestCase):
    def display(self, depth=24, width=320, height=240):
        return self.enterContext(Display(depth, width, height))

    def start(self, display, **env):
        clock = RunningClock([BINARY], display.env(**SANITIZER_ENV, **env))
        self.addCleanup(clock.stop)
        window = find_window(display, clock.process.pid, process=clock.process)
        self.assertTrue(clock.wait_lines(3), "no first cycle: %r" % bytes(clock.errors))
        return clock, window

    def test_every_truecolor_depth_shows_the_canvas_as_its_masks_quantise_it(self):
        for depth in (15, 16, 30):
            with self.subTest(depth=depth):
                display = self.display(depth)
                clock, window = self.start(display, LD_PRELOAD=FAKETIME_LIBRARY,
                                           FAKETIME="@2026-12-15 10:42:17", DONT_FAKE_MONOTONIC="1")
                image = capture_window(window, display.name)
                # Read within the first cycle's second: the face is 10:42:17's.
                self.assertEqual(len(clock.line_times), 3, "read too late to know the time shown")
                self.assertEqual((image.width, image.height), display.size)
                black = image.quantised((0, 0, 0))
                expected = {xy: image.quantised(rgb) for xy, rgb in expected_picture(10, 42, 17).items()}
                wrong = [(x, y, image.pixel(x, y), expected.get((x, y), black))
                         for y in range(image.height) for x in range(image.width)
                         if image.pixel(x, y) != expected.get((x, y), black)]
                self.assertEqual(wrong[:10], [], "%d pixels differ" % len(wrong))
                display.xdotool("windowfocus", "--sync", str(window))
                display.xdotool("key", "q")
                self.assertEqual(clock.wait_exit(), 0)

    def test_at_the_desktop_s_scale_each_canvas_pixel_is_a_whole_block(self):
        other = "Xft.antialias:\t1\nXft.hinting:\t1\n"
        for resources, gdk_scale, scale in ((other + "Xft.dpi:\t192\n", None, 2),
                                            (other + "Xft.dpi:\t144\n", None, 1),
                                            ("Xft.dpi:\t96\n", "3", 3)):
            with self.subTest(resources=resources, GDK_SCALE=gdk_scale):
                display = self.display(width=640, height=480)
                set_resources(display, resources)
                clock, window = self.start(display, **({"GDK_SCALE": gdk_scale} if gdk_scale else {}))
                face, _ = next_face_in_blocks(clock, lambda: capture_window(window, display.name), scale)
                self.assertIn((seconds_of_day(time.gmtime()[3:6]) - seconds_of_day(face)) % 86400, range(3))
                self.assertEqual(bytes(clock.errors), b"")

    def test_a_new_scale_of_the_desktop_takes_effect_while_it_runs(self):
        display = self.display(width=640, height=480)
        clock, window = self.start(display)
        next_face_in_blocks(clock, lambda: capture_window(window, display.name), 1)
        set_resources(display, "Xft.dpi:\t192\n")
        next_face_in_blocks(clock, lambda: capture_window(window, display.name), 2)
        set_resources(display, "Xft.dpi:\t288\n")
        next_face_in_blocks(clock, lambda: capture_window(window, display.name), 3)
        # Uncovered, it is repainted at the new scale: read within the second, before the next picture.
        for attempt in range(3):
            cover = subprocess.Popen(["xclock", "-geometry", "640x480+0+0"], env=display.env(),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: cover.poll() is None and cover.kill())
            find_window_named(display, "xclock")
            lines = len(clock.line_times)
            cover.kill()
            cover.wait()
            display.xdotool("sleep", "0.2")
            image = capture_window(window, display.name)
            if len(clock.line_times) == lines and lines % 3 == 0:
                break
        self.assertEqual(len(clock.line_times), lines, "a new cycle began before the picture was read")
        face_in_blocks(image, 3)
        self.assertEqual(bytes(clock.errors), b"")

    def test_a_window_uncovered_is_repainted_from_the_canvas(self):
        # At depth 16 the repaint, too, must turn canvas colours into the visual's pixels.
        display = self.display(16)
        clock, window = self.start(display, LD_PRELOAD=FAKETIME_LIBRARY, FAKETIME="@2026-12-15 10:42:17",
                                   DONT_FAKE_MONOTONIC="1")
        cover = subprocess.Popen(["xclock", "-geometry", "%dx%d+0+0" % display.size], env=display.env(),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: cover.poll() is None and cover.kill())
        cover_window = find_window_named(display, "xclock")
        # The clock's own drawing of the next second would hide a missing repaint: read the same second.
        lines = len(clock.line_times)
        cover.kill()
        cover.wait()
        display.xdotool("sleep", "0.2")
        image = capture_window(window, display.name)
        self.assertEqual(len(clock.line_times), lines, "a new cycle began before the picture was read")
        self.assertTrue(cover_window)
        black = image.quantised((0, 0, 0))
        seconds = 10 * 3600 + 42 * 60 + 17 + lines // 3 - 1
        expected = {xy: image.quantised(rgb)
                    for xy, rgb in expected_picture(seconds // 3600, seconds // 60 % 60, seconds % 60).items()}
        wrong = sum(1 for y in range(image.height) for x in range(image.width)
                    if image.pixel(x, y) != expected.get((x, y), black))
        self.assertEqual(wrong, 0)

    def test_a_display_without_truecolor_is_refused_with_its_reason(self):
        display = self.display(8)
        result = subprocess.run([BINARY], env=display.env(**SANITIZER_ENV), stdin=subprocess.DEVNULL,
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
                display = self.display()
                subprocess.run(["setxkbmap", "-layout", layout], env=display.env(), check=True, timeout=20)
                clock, window = self.start(display)
                display.xdotool("windowfocus", "--sync", str(window))
                display.xdotool("key", letter)
                self.assertEqual(clock.wait_exit(), 0)
                self.assertEqual(bytes(clock.errors), b"")

    def test_a_connection_closed_by_another_client_says_so(self):
        for killer in (["xdotool", "windowkill"], ["xkill", "-id"]):
            with self.subTest(killer=killer[0]):
                display = self.display()
                clock, window = self.start(display)
                subprocess.run(killer + [str(window)], env=display.env(), stdout=subprocess.DEVNULL, timeout=20)
                self.assertEqual(clock.wait_exit(), 1)
                self.assertEqual(bytes(clock.errors), b"binclock: the X server closed the clock's connection at "
                                                      b"another client's request\r\n")
                self.assertIsNone(display.server.poll(), "the X server should live on")


if __name__ == "__main__":
    unittest.main(verbosity=2)
