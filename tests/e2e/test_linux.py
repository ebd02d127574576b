"""End-to-end tests of the real Linux program in a virtual X server: the contract
both programs keep (contract.py), and what only the Linux program has to show.

    BINCLOCK     the program (default build/linux/binclock)
    FAIL_WRITE  the library that fails one write (ctest sets it)
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from e2e.contract import ClockContract
from harness import ROOT
from harness.displays import VirtualDisplay, find_window
from harness.face import seconds_of_day
from harness.program import SANITIZER_ENV, RunningClock
from harness.sessions import LinuxSession

BINARY = os.environ.get("BINCLOCK", os.path.join(ROOT, "build", "linux", "binclock"))


class LinuxClockTest(ClockContract, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = cls.enterClassContext(LinuxSession(BINARY))

    def test_window_names_the_program_and_its_process(self):
        clock = self.start()
        window = self.window_of(clock)
        self.assertIn('"binclock", "Binclock"', self.session.display.window_property(window, "WM_CLASS"))
        self.assertIn("= %d" % clock.process.pid, self.session.display.window_property(window, "_NET_WM_PID"))
        self.session.press(window, "a")
        self.assertEqual(self.wait_exit(clock), 0)

    def test_a_change_of_time_zone_shows_while_it_runs(self):
        # The system's zone file is swapped under the running clock inside a mount namespace of its own.
        zones = "/usr/share/zoneinfo"
        if os.geteuid() != 0 or not os.path.exists(os.path.join(zones, "Asia", "Tokyo")):
            self.skipTest("needs root for a mount namespace, and tzdata")
        with tempfile.NamedTemporaryFile() as zone:
            shutil.copyfile(os.path.join(zones, "UTC"), zone.name)
            # The C library notices a change by the file's modification second: make it an old one.
            os.utime(zone.name, (time.time() - 100, time.time() - 100))
            env = self.session.env()
            del env["TZ"]
            clock = RunningClock(["unshare", "--mount", "sh", "-c", 'mount --bind "$0" /etc/localtime && exec "$1"',
                                  zone.name, BINARY], env)
            self.addCleanup(clock.stop)
            window = find_window(self.session.display, clock.process.pid, process=clock.process)
            before = self.next_face(clock, window)
            shutil.copyfile(os.path.join(zones, "Asia", "Tokyo"), zone.name)  # same file, new contents
            after = self.next_face(clock, window)
        # Tokyo is nine hours ahead of UTC; a second or two may pass in between.
        shift = (seconds_of_day(after) - seconds_of_day(before)) % 86400
        self.assertIn(shift, range(9 * 3600, 9 * 3600 + 3), (before, after))

    def test_without_a_display_it_says_why_and_exits_with_one(self):
        # Neither a Wayland compositor nor an X server: the reasons of both.
        env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        for display, reason in ((None, b"cannot open display: DISPLAY is not set"),
                                (":9876", b"cannot open display :9876")):
            with self.subTest(display=display):
                if display:
                    env["DISPLAY"] = display
                result = subprocess.run([BINARY], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=30)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.split(b"\r\n"), [
                    b"Window creation failed: no Wayland compositor: WAYLAND_DISPLAY is not set; " + reason,
                    b"Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)", b""])

    def test_losing_the_server_ends_it_with_one_line(self):
        with VirtualDisplay(640, 480, window_manager=False) as display:
            clock = RunningClock([BINARY], display.env(**SANITIZER_ENV))
            self.addCleanup(clock.stop)
            self.assertTrue(clock.wait_lines(3))
            display.server.send_signal(signal.SIGKILL)
            display.server.wait()
            self.assertEqual(clock.wait_exit(15), 1)
        self.assertEqual(bytes(clock.errors), b"binclock: the connection to the X server was lost\r\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
