"""End-to-end tests of the real Windows program under Wine in a virtual X server.

Each run gets its local time from a POSIX TZ offset, keys go in through XTest,
and every picture is read back with xwd and checked pixel by pixel.

    BINCLOCK_EXE  the program (default build/win32/binclock.exe)
    WINE          the Wine loader (default: wine, or wine64 for a 64-bit program)
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clockface import (ROOT, TITLE, RunningClock, VirtualDisplay, capture_window, decode_face,  # noqa: E402
                       find_window, seconds_of_day)

EXE = os.path.abspath(os.environ.get("BINCLOCK_EXE", os.path.join(ROOT, "build", "win32", "binclock.exe")))
CYCLE = b"\r\n" * 3
# Startup of a Wine process, and the first one's building of the prefix, take a while.
START_SECONDS = 60
PREFIX_SECONDS = 300


def pe_machine(path):
    with open(path, "rb") as exe:
        data = exe.read(4096)
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    if data[:2] != b"MZ" or data[offset:offset + 4] != b"PE\0\0":
        raise AssertionError("%s is no Windows program" % path)
    return struct.unpack_from("<H", data, offset + 4)[0]


def wine_loader():
    if "WINE" in os.environ:
        return os.environ["WINE"]
    if pe_machine(EXE) == 0x8664:
        return "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else "wine64"
    return "wine"


def why_wine_cannot_run(loader):
    """None when the loader starts; otherwise the reason, for skipping."""
    try:
        result = subprocess.run([loader, "--version"], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    except OSError as error:
        return "%s cannot start: %s" % (loader, error)
    if result.returncode != 0:
        reason = result.stderr.decode(errors="replace").strip().splitlines()
        return "%s cannot start here: %s" % (loader, reason[-1] if reason else "exit code %d" % result.returncode)
    return None


def tz_showing(hour, minute, second):
    """A TZ value whose local time is hour:minute:second right now. POSIX offsets
    count west of Greenwich, so a zone ahead of UTC has a minus sign."""
    now = time.gmtime()
    ahead = (hour * 3600 + minute * 60 + second - (now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec)) % 86400
    if ahead > 43200:
        ahead -= 86400
    sign = "-" if ahead >= 0 else "+"
    ahead = abs(ahead)
    return "XXX%s%02d:%02d:%02d" % (sign, ahead // 3600, ahead // 60 % 60, ahead % 60)


class Win32ProgramTest(unittest.TestCase):
    """What the shipped program is, read from its headers: no Wine needed."""

    def test_a_32_bit_console_program_that_needs_only_system_libraries(self):
        if not os.path.exists(EXE):
            self.skipTest("no program at %s" % EXE)
        if pe_machine(EXE) != 0x14C:
            self.skipTest("%s is not the 32-bit build" % EXE)
        headers = subprocess.run(["i686-w64-mingw32-objdump", "-p", EXE], stdout=subprocess.PIPE, text=True,
                                 check=True).stdout
        self.assertIn("file format pei-i386", headers)
        self.assertRegex(headers, r"Magic\s+010b\s+\(PE32\)")
        self.assertRegex(headers, r"Subsystem\s+00000003\s+\(Windows CUI\)")
        libraries = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
        self.assertTrue(libraries, headers)
        self.assertLessEqual(libraries, {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll"})


class Win32ClockTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(EXE):
            raise unittest.SkipTest("no program at %s: build the win32 preset first" % EXE)
        cls.loader = wine_loader()
        reason = why_wine_cannot_run(cls.loader)
        if reason:
            raise unittest.SkipTest(reason)
        cls.display = VirtualDisplay(1024, 768, window_manager=True).__enter__()
        cls.prefix = tempfile.mkdtemp(prefix="binclock-wine-")
        # Without a desktop, Wine's take-focus handling can keep keys from the window.
        subprocess.run([cls.loader, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "UseTakeFocus",
                        "/t", "REG_SZ", "/d", "N", "/f"], env=cls.wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=PREFIX_SECONDS)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.wine_env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        subprocess.run(["wineserver", "-w"], env=cls.wine_env(), timeout=60)
        shutil.rmtree(cls.prefix, ignore_errors=True)
        cls.display.__exit__(None, None, None)

    @classmethod
    def wine_env(cls, **extra):
        # No Mono or Gecko: the prefix would stop to offer downloading them.
        return cls.display.env(WINEPREFIX=cls.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                               **extra)

    def start(self, at=None, **popen):
        env = self.wine_env(**({"TZ": tz_showing(*at)} if at else {"TZ": "UTC"}))
        clock = RunningClock([self.loader, EXE], env, **popen)
        self.addCleanup(clock.stop)
        return clock

    def window_of(self, clock):
        return find_window(self.display, clock.process.pid, seconds=START_SECONDS, process=clock.process)

    def next_face(self, clock, window):
        """The face of the next cycle to end, read once its last line is out. Right after the window
        opens the window manager may still be maximising it, and the repaint that follows comes a
        moment later, so a wrong picture is read again while it is still that cycle's."""
        cycle = len(clock.line_times) // 3 + 1
        self.assertTrue(clock.wait_lines(3 * cycle, START_SECONDS), "cycle %d never ended: %r" % (cycle, clock.errors))
        for attempt in range(5):
            try:
                return decode_face(capture_window(window, self.display.name))
            except AssertionError:
                if attempt == 4 or len(clock.line_times) != 3 * cycle:
                    raise
                time.sleep(0.1)

    def press(self, window, *keys):
        self.display.xdotool("windowfocus", "--sync", str(window))
        for key in keys:
            self.display.xdotool("key", key)

    def assert_whole_cycles(self, clock):
        self.assertGreater(len(clock.output), 0)
        self.assertEqual(bytes(clock.output), CYCLE * (len(clock.output) // len(CYCLE)))

    def test_window_and_faces_over_midnight(self):
        clock = self.start(at=(23, 59, 52))
        window = self.window_of(clock)
        self.assertIn('"%s"' % TITLE, self.display.window_property(window, "WM_NAME"))
        self.assertIn('"%s"' % TITLE, self.display.window_property(window, "_NET_WM_NAME"))
        # An ordinary desktop: the maximised window gives the larger drawing area.
        state = self.display.window_property(window, "_NET_WM_STATE")
        self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", state)
        self.assertIn("_NET_WM_STATE_MAXIMIZED_HORZ", state)

        faces = []
        while not faces or faces[-1][0] == 23:
            self.assertLess(len(faces), 20, faces)
            faces.append(self.next_face(clock, window))
        self.assertEqual(faces[0][:2], (23, 59), faces)
        self.assertEqual(faces[-1][:2], (0, 0), faces)
        steps = [(seconds_of_day(b) - seconds_of_day(a)) % 86400 for a, b in zip(faces, faces[1:])]
        self.assertTrue(all(step in (1, 2) for step in steps), faces)

        self.press(window, "a")
        self.assertEqual(clock.wait_exit(START_SECONDS), 0)
        self.assert_whole_cycles(clock)
        self.assertEqual(bytes(clock.errors), b"")

    def test_chosen_times_show_with_their_leading_zeros(self):
        for at in ((9, 5, 3), (0, 0, 0)):
            with self.subTest(at=at):
                launched = time.monotonic()
                clock = self.start(at=at)
                window = self.window_of(clock)
                face = self.next_face(clock, window)
                # The first picture shows the time of its cycle, at most as far past the
                # chosen one as the run has lasted.
                late = (seconds_of_day(face) - seconds_of_day(at)) % 86400
                self.assertLessEqual(late, time.monotonic() - launched + 1, face)
                self.press(window, "Escape")
                self.assertEqual(clock.wait_exit(START_SECONDS), 0)

    def test_only_keys_that_count_end_it(self):
        clock = self.start()
        window = self.window_of(clock)
        self.assertTrue(clock.wait_lines(3, START_SECONDS))
        # Alt alone and F10 must not leave the window in menu mode either: the key after them counts.
        self.press(window, "shift", "ctrl", "alt", "Caps_Lock", "Caps_Lock", "F10", "F11", "F12", "alt+a")
        lines = len(clock.line_times)
        self.assertTrue(clock.wait_lines(lines + 6, START_SECONDS), "a key that should not count ended the clock")
        self.assertIsNone(clock.process.poll())

        self.press(window, "Insert")
        self.assertEqual(clock.wait_exit(START_SECONDS), 0)
        self.assert_whole_cycles(clock)

    def test_closing_the_window_ends_it_with_zero(self):
        clock = self.start()
        window = self.window_of(clock)
        self.assertTrue(clock.wait_lines(3, START_SECONDS))
        # Alt+F4 reaches the window as a close request, through the window manager or the window's
        # own system keys; the clock itself ignores keys with Alt.
        self.press(window, "alt+F4")
        self.assertEqual(clock.wait_exit(START_SECONDS), 0)
        self.assert_whole_cycles(clock)
        self.assertEqual(bytes(clock.errors), b"")

    def test_unwritable_standard_output_ends_with_101(self):
        with open("/dev/full", "wb") as full:
            clock = self.start(stdout=full)
            self.assertEqual(clock.wait_exit(START_SECONDS), 101)
        self.assertEqual(bytes(clock.errors), b"")

        closed = subprocess.run(["sh", "-c", 'exec "$0" "$1" >&-', self.loader, EXE], env=self.wine_env(),
                                stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=START_SECONDS)
        self.assertEqual(closed.returncode, 101)
        self.assertEqual(closed.stderr, b"")

    def test_a_reader_that_goes_away_ends_it_with_101(self):
        with subprocess.Popen([self.loader, EXE], env=self.wine_env(), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE) as clock:
            self.addCleanup(lambda: clock.poll() is None and clock.kill())
            self.assertEqual(clock.stdout.read(6), CYCLE)
            clock.stdout.close()
            self.assertEqual(clock.wait(START_SECONDS), 101)
            self.assertEqual(clock.stderr.read(), b"")


if __name__ == "__main__":
    outcome = unittest.main(verbosity=2, exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    # Nothing ran because this machine cannot run the program: tell the test runner it was skipped.
    sys.exit(77 if outcome.skipped and outcome.testsRun <= len(outcome.skipped) else 0)
