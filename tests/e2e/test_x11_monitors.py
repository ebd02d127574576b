"""End-to-end tests of the Linux program on X displays of two monitors of
different sizes, with and without a window manager: it opens maximised on the
monitor holding the pointer, in whole blocks of that monitor's scale; moved, it
follows the monitor that holds it; when its monitor is unplugged it lands on
the other and runs on, and a monitor joined breaks nothing.

Two heads come from Xephyr with Xinerama over two screens, inside an Xvfb;
their layout is fixed at the server's start, so plugging in and out is shown
on an Xvfb whose root is split into two RandR monitors instead, each change
of the monitors told by a new size of the root, as a desktop's unplugging does.
openbox refuses to move a maximised window at a client's request, so the
window is moved between monitors only where no window manager runs.
"""

import os
import re
import subprocess
import unittest

from harness import ROOT
from harness.blocks import next_face
from harness.displays import VirtualDisplay, XephyrDisplay, wait_for
from harness.sessions import LinuxSession

BINARY = os.environ.get("BINCLOCK", os.path.join(ROOT, "build", "linux", "binclock"))

LEFT = (0, 0, 1280, 800)
RIGHT = (1280, 0, 1920, 1080)


class MonitorsSession(LinuxSession):
    """The Linux program on a display made by the test."""

    def __init__(self, display):
        super().__init__(BINARY)
        self.display = display


def geometry(display, window):
    """The window's (x, y, width, height) on the root."""
    info = subprocess.run(["xwininfo", "-id", str(window)], env=display.env(), stdout=subprocess.PIPE, text=True,
                          timeout=20).stdout

    def number(label):
        return int(re.search(label + r":\s+(-?\d+)", info).group(1))
    return (number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"))


def within(rect, monitor):
    x, y, width, height = rect
    left, top, monitor_width, monitor_height = monitor
    return left <= x and top <= y and x + width <= left + monitor_width and y + height <= top + monitor_height


def in_blocks(monitor, scale):
    """What a maximised window is without a window manager: the monitor in whole blocks, at its top left."""
    x, y, width, height = monitor
    return (x, y, width // scale * scale, height // scale * scale)


def xrandr(display, *arguments):
    subprocess.run(["xrandr", *arguments], env=display.env(), check=True, timeout=20,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def set_monitor(display, name, monitor):
    x, y, width, height = monitor
    # Sizes in millimetres at 96 dots per inch.
    xrandr(display, "--setmonitor", name, "%d/%dx%d/%d+%d+%d" % (width, width * 254 // 960, height,
                                                                 height * 254 // 960, x, y), "none")


class X11MonitorsTest(unittest.TestCase):
    def session(self, display):
        return self.enterContext(MonitorsSession(display))

    def start(self, session, at_pointer, **env):
        session.display.xdotool("mousemove", str(at_pointer[0]), str(at_pointer[1]))
        clock = session.start(**env)
        self.addCleanup(clock.stop)
        window = session.window_of(clock)
        self.assertTrue(clock.wait_lines(3), "no first cycle: %r" % bytes(clock.errors))
        return clock, window

    def await_geometry(self, display, window, condition, what):
        return wait_for(lambda: condition(geometry(display, window)), 15, what)

    def end(self, session, clock, window):
        session.press(window, "q")
        self.assertEqual(clock.wait_exit(), 0)
        self.assertEqual(bytes(clock.errors), b"")

    def test_it_opens_maximised_on_the_monitor_holding_the_pointer_in_that_monitor_s_blocks(self):
        # A desktop scale of 100 gives each monitor the largest block that still
        # holds the face: 7 on 1280 x 800, 10 on 1920 x 1080.
        for window_manager in (False, True):
            session = self.session(XephyrDisplay(window_manager=window_manager))
            for monitor, scale in ((LEFT, 7), (RIGHT, 10)):
                with self.subTest(window_manager=window_manager, monitor=monitor):
                    pointer = (monitor[0] + 200, monitor[1] + 300)
                    clock, window = self.start(session, pointer, GDK_SCALE="100")
                    if window_manager:
                        # The size openbox gives a maximised window on that monitor, title bar aside.
                        self.assertTrue(session.is_maximised(window))
                        self.assertTrue(within(geometry(session.display, window), monitor),
                                        geometry(session.display, window))
                    else:
                        self.assertEqual(geometry(session.display, window), in_blocks(monitor, scale))
                    next_face(clock, lambda: session.capture(window), scale)
                    self.end(session, clock, window)

    def test_moved_to_another_monitor_it_follows_that_monitor(self):
        session = self.session(XephyrDisplay(window_manager=False))
        display = session.display
        clock, window = self.start(session, (200, 300), GDK_SCALE="100")
        next_face(clock, lambda: session.capture(window), 7)
        # Each place leaves most of the window on the monitor it is moved to.
        for (x, y), monitor, scale in (((1500, 100), RIGHT, 10), ((-600, 0), LEFT, 7)):
            with self.subTest(monitor=monitor):
                display.xdotool("windowmove", str(window), str(x), str(y))
                self.await_geometry(display, window, lambda rect: rect == in_blocks(monitor, scale),
                                    "the window to take the monitor")
                next_face(clock, lambda: session.capture(window), scale)
        self.end(session, clock, window)

    def test_its_monitor_unplugged_it_lands_on_the_other_and_a_monitor_joined_breaks_nothing(self):
        for window_manager in (False, True):
            with self.subTest(window_manager=window_manager):
                display = VirtualDisplay(3200, 1080, window_manager=window_manager)
                session = self.session(display)
                # The one output off, and two monitors of the root's parts in its place.
                xrandr(display, "--output", "screen", "--off", "--fb", "3200x1080")
                set_monitor(display, "left", LEFT)
                set_monitor(display, "right", RIGHT)
                subprocess.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                                "Xft.dpi:\t192\n"], env=display.env(), check=True, timeout=20)
                clock, window = self.start(session, (2000, 300))
                self.assertTrue(within(geometry(display, window), RIGHT), geometry(display, window))
                next_face(clock, lambda: session.capture(window), 2)

                xrandr(display, "--delmonitor", "right")
                xrandr(display, "--fb", "%dx%d" % LEFT[2:])
                self.await_geometry(display, window, lambda rect: within(rect, LEFT),
                                    "the window to land on the left monitor")
                if not window_manager:
                    self.assertEqual(geometry(display, window), in_blocks(LEFT, 2))
                next_face(clock, lambda: session.capture(window), 2)

                xrandr(display, "--fb", "3200x1080")
                set_monitor(display, "right", RIGHT)
                next_face(clock, lambda: session.capture(window), 2)
                self.assertTrue(within(geometry(display, window), LEFT), geometry(display, window))
                self.end(session, clock, window)


if __name__ == "__main__":
    unittest.main(verbosity=2)
