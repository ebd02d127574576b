"""End-to-end tests of the real Linux program in a virtual X server.

Times are set from outside with libfaketime, keys sent with XTest, and every
picture is read back with xwd and checked pixel by pixel.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clockface import (TITLE, RunningClock, VirtualDisplay, capture_window, decode_face,  # noqa: E402
                       find_window, seconds_of_day)

BINARY = os.environ.get("BINCLOCK", os.path.join(os.path.dirname(__file__), "..", "..", "build", "linux",
                                                 "binclock"))
CYCLE = b"\r\n" * 3
# A sanitizer runtime must otherwise come first among the preloaded libraries.
SANITIZER_ENV = {"ASAN_OPTIONS": "verify_asan_link_order=0", "TZ": "UTC"}


FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def at_time(when):
    """Starts the program's clock at `when` today. The monotonic clock stays real:
    faked, it makes timed waits hang."""
    return {"LD_PRELOAD": FAKETIME_LIBRARY, "FAKETIME": "@2026-12-15 " + when, "DONT_FAKE_MONOTONIC": "1"}


class LinuxClockTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = VirtualDisplay(1024, 768, window_manager=True).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.display.__exit__(None, None, None)

    def start(self, when=None, display=None, **popen):
        display = display or self.display
        clock = RunningClock([BINARY], display.env(**SANITIZER_ENV, **(at_time(when) if when else {})), **popen)
        self.addCleanup(clock.stop)
        return clock

    def face_of_cycle(self, clock, window, cycle):
        """The face a cycle drew: after its last line the picture is whole and stays about a second."""
        self.assertTrue(clock.wait_lines(3 * cycle), "cycle %d never ended: %r" % (cycle, clock.errors))
        image = capture_window(window, self.display.name)
        self.assertLess(time.monotonic() - clock.line_times[3 * cycle - 1], 0.9,
                        "read too late to be sure the picture is still cycle %d's" % cycle)
        return decode_face(image)

    def next_face(self, clock, window):
        return self.face_of_cycle(clock, window, len(clock.line_times) // 3 + 1)

    def press(self, window, *keys):
        self.display.xdotool("windowfocus", "--sync", str(window))
        for key in keys:
            self.display.xdotool("key", key)

    def test_window_and_faces_over_midnight(self):
        clock = self.start("23:59:58")
        window = find_window(self.display, clock.process.pid, process=clock.process)
        faces = [self.face_of_cycle(clock, window, 1)]

        self.assertIn('"%s"' % TITLE, self.display.window_property(window, "WM_NAME"))
        self.assertIn('"%s"' % TITLE, self.display.window_property(window, "_NET_WM_NAME"))
        self.assertIn('"binclock", "Binclock"', self.display.window_property(window, "WM_CLASS"))
        self.assertIn("= %d" % clock.process.pid, self.display.window_property(window, "_NET_WM_PID"))

        faces += [self.next_face(clock, window) for _ in range(3)]
        self.assertEqual(faces[0], (23, 59, 58))
        steps = [(seconds_of_day(b) - seconds_of_day(a)) % 86400 for a, b in zip(faces, faces[1:])]
        self.assertTrue(all(step in (1, 2) for step in steps), faces)
        self.assertTrue(any(face[:2] == (0, 0) for face in faces), faces)

        self.press(window, "a")
        self.assertEqual(clock.wait_exit(), 0)
        self.assertEqual(bytes(clock.output), CYCLE * (len(clock.output) // len(CYCLE)))
        self.assertEqual(bytes(clock.errors), b"")

    def test_chosen_times_show_exactly(self):
        for when, expected in (("09:05:03", (9, 5, 3)), ("00:00:00", (0, 0, 0)), ("10:10:10", (10, 10, 10))):
            with self.subTest(when=when):
                clock = self.start(when)
                window = find_window(self.display, clock.process.pid, process=clock.process)
                self.assertEqual(self.face_of_cycle(clock, window, 1), expected)
                self.press(window, "Escape")
                self.assertEqual(clock.wait_exit(), 0)

    def test_a_change_of_time_zone_shows_while_it_runs(self):
        # The system's zone file is swapped under the running clock inside a mount namespace of its own.
        zones = "/usr/share/zoneinfo"
        if os.geteuid() != 0 or not os.path.exists(os.path.join(zones, "Asia", "Tokyo")):
            self.skipTest("needs root for a mount namespace, and tzdata")
        with tempfile.NamedTemporaryFile() as zone:
            shutil.copyfile(os.path.join(zones, "UTC"), zone.name)
            # The C library notices a change by the file's modification second: make it an old one.
            os.utime(zone.name, (time.time() - 100, time.time() - 100))
            env = self.display.env(**SANITIZER_ENV)
            del env["TZ"]
            clock = RunningClock(["unshare", "--mount", "sh", "-c", 'mount --bind "$0" /etc/localtime && exec "$1"',
                                  zone.name, BINARY], env)
            self.addCleanup(clock.stop)
            window = find_window(self.display, clock.process.pid, process=clock.process)
            before = self.next_face(clock, window)
            shutil.copyfile(os.path.join(zones, "Asia", "Tokyo"), zone.name)  # same file, new contents
            after = self.next_face(clock, window)
        # Tokyo is nine hours ahead of UTC; a second or two may pass in between.
        shift = (seconds_of_day(after) - seconds_of_day(before)) % 86400
        self.assertIn(shift, range(9 * 3600, 9 * 3600 + 3), (before, after))

    def test_only_keys_that_count_end_it_after_their_pause(self):
        clock = self.start()
        window = find_window(self.display, clock.process.pid, process=clock.process)
        self.assertTrue(clock.wait_lines(3))
        self.press(window, "shift", "ctrl", "alt", "Caps_Lock", "Caps_Lock", "F10", "F11", "F12", "alt+a")
        lines = len(clock.line_times)
        self.assertTrue(clock.wait_lines(lines + 6), "a key that should not count ended the clock")
        self.assertIsNone(clock.process.poll())

        # Pressed during a pause, the key ends the clock when that pause is over: no new picture.
        self.assertTrue(clock.wait_lines(len(clock.line_times) // 3 * 3 + 3))
        lines = len(clock.line_times)
        self.press(window, "F1")
        self.assertEqual(clock.wait_exit(), 0)
        self.assertIn(len(clock.line_times), (lines, lines + 3))
        self.assertEqual(bytes(clock.output), CYCLE * (len(clock.output) // len(CYCLE)))

    def test_closing_the_window_ends_it_with_zero(self):
        clock = self.start()
        window = find_window(self.display, clock.process.pid, process=clock.process)
        self.assertTrue(clock.wait_lines(3))
        # The window manager turns Alt+F4 into a close request; the clock itself ignores keys with Alt.
        self.press(window, "alt+F4")
        self.assertEqual(clock.wait_exit(), 0)
        self.assertEqual(bytes(clock.errors), b"")

    def test_without_a_display_it_says_why_and_exits_with_one(self):
        env = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
        for name, display in (("unset", None), ("bad", ":9876")):
            with self.subTest(display=name):
                if display:
                    env["DISPLAY"] = display
                result = subprocess.run([BINARY], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=30)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                lines = result.stderr.split(b"\r\n")
                self.assertTrue(lines[0].startswith(b"Window creation failed: cannot open display"), lines)
                self.assertEqual(lines[1:], [b"Error: Not in graphics mode (use InitGraph and test GraphResult "
                                             b"afterwards)", b""])

    def test_unwritable_standard_output_ends_with_101(self):
        with open("/dev/full", "wb") as full:
            clock = self.start(stdout=full)
            self.assertEqual(clock.wait_exit(), 101)
        self.assertEqual(bytes(clock.errors), b"")

        closed = subprocess.run(["sh", "-c", 'exec "$0" >&-', BINARY], env=self.display.env(**SANITIZER_ENV),
                                stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)
        self.assertEqual(closed.returncode, 101)
        self.assertEqual(closed.stderr, b"")

    def test_a_reader_that_goes_away_ends_it_with_101(self):
        with subprocess.Popen([BINARY], env=self.display.env(**SANITIZER_ENV), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE) as clock:
            self.addCleanup(lambda: clock.poll() is None and clock.kill())
            self.assertEqual(clock.stdout.read(6), CYCLE)
            clock.stdout.close()
            self.assertEqual(clock.wait(15), 101)
            self.assertEqual(clock.stderr.read(), b"")

    def test_losing_the_server_ends_it_with_one_line(self):
        with VirtualDisplay(640, 480, window_manager=False) as display:
            clock = self.start(display=display)
            self.assertTrue(clock.wait_lines(3))
            display.server.send_signal(signal.SIGKILL)
            display.server.wait()
            self.assertEqual(clock.wait_exit(15), 1)
        self.assertEqual(bytes(clock.errors), b"binclock: the connection to the X server was lost\r\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
