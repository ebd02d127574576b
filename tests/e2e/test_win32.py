"""End-to-end tests of the real Windows program: what the shipped file is, and
the contract both programs keep (contract.py), run under Wine in a virtual X
server. Where the kernel hands 32-bit code to an emulator, only the contract's
lean set runs.

    BINCLOCK_EXE  the program (default build/win32/binclock.exe)
    WINE          the Wine loader (default: the one of the program's machine)
    FAIL_WRITE   the library that fails one write (ctest sets it)
"""

import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blocks import next_face_in_blocks  # noqa: E402
from clockface import ROOT, seconds_of_day  # noqa: E402
from contract import ClockContract  # noqa: E402
from sessions import WineSession  # noqa: E402
import wine  # noqa: E402

EXE = os.path.abspath(os.environ.get("BINCLOCK_EXE", os.path.join(ROOT, "build", "win32", "binclock.exe")))
DRAW_DIGIT_ROW = "DrawDigitRow(int, unsigned short)"


class Win32ProgramTest(unittest.TestCase):
    """What the shipped program is, read from the file: no Wine needed."""

    def setUp(self):
        if not os.path.exists(EXE):
            self.skipTest("no program at %s" % EXE)
        if wine.pe_machine(EXE) != wine.I386:
            self.skipTest("%s is not the 32-bit build" % EXE)

    def test_a_32_bit_console_program_that_needs_only_system_libraries(self):
        headers = subprocess.run(["i686-w64-mingw32-objdump", "-p", EXE], stdout=subprocess.PIPE, text=True,
                                 check=True).stdout
        self.assertIn("file format pei-i386", headers)
        self.assertRegex(headers, r"Magic\s+010b\s+\(PE32\)")
        self.assertRegex(headers, r"Subsystem\s+00000003\s+\(Windows CUI\)")
        libraries = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
        self.assertTrue(libraries, headers)
        self.assertLessEqual(libraries, {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll"})

    def test_one_manifest_declares_the_program_aware_of_each_monitor_s_dpi(self):
        listing = subprocess.run(["wrestool", "-l", EXE], stdout=subprocess.PIPE, text=True, check=True).stdout
        self.assertEqual(len(re.findall(r"--type=24 ", listing)), 1, listing)
        self.assertIn("--type=24 --name=1 ", listing)
        manifest = subprocess.run(["wrestool", "-x", "--raw", "-t", "24", EXE], stdout=subprocess.PIPE,
                                  check=True).stdout.decode()
        self.assertRegex(manifest, r">true/pm</dpiAware>")
        self.assertRegex(manifest, r">PerMonitorV2, PerMonitor</dpiAwareness>")

    def test_each_row_reaches_its_output_check_by_a_call_that_returns_into_the_row(self):
        """The error report names the return address of the failing output check: that address
        must lie in DrawDigitRow, so the check is called from it and is not its last jump."""
        code = subprocess.run(["i686-w64-mingw32-objdump", "-d", "-C", "--no-show-raw-insn", EXE],
                              stdout=subprocess.PIPE, text=True, check=True).stdout
        function = re.search(r"^[0-9a-f]+ <%s>:\n(.*?)\n\n" % re.escape(DRAW_DIGIT_ROW), code, re.M | re.S)
        self.assertTrue(function, "no %s in the program" % DRAW_DIGIT_ROW)
        lines = function.group(1).splitlines()
        checks = [i for i, line in enumerate(lines) if re.search(r"\s(call|jmp)\s.*<IOCheck\(\)>", line)]
        self.assertEqual(len(checks), 1, function.group(1))
        self.assertRegex(lines[checks[0]], r"\scall\s")
        # The instruction after the call, where the check returns to, is the row's own.
        self.assertLess(checks[0] + 1, len(lines), "the call is the row's last instruction")
        self.assertRegex(lines[checks[0] + 1], r"^\s*[0-9a-f]+:\s")


class Win32ClockTest(ClockContract, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(EXE):
            raise unittest.SkipTest("no program at %s: build the win32 preset first" % EXE)
        reason = wine.why_cannot_run(wine.loader_for(EXE))
        if reason:
            raise unittest.SkipTest(reason)
        cls.session = cls.enterClassContext(WineSession(EXE))


class Win32ScaleTest(unittest.TestCase):
    """The program under Wine at the DPI of the prefix's LogPixels, which Wine
    reports to a program that declares itself aware of it."""

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(EXE):
            raise unittest.SkipTest("no program at %s: build the win64 preset first" % EXE)
        loader = wine.loader_for(EXE)
        reason = wine.why_cannot_run(loader)
        if reason:
            raise unittest.SkipTest(reason)
        if wine.emulator_of(loader):
            raise unittest.SkipTest("the program's code is emulated here: the 64-bit build covers scales")
        cls.session = cls.enterClassContext(WineSession(EXE))

    def set_dpi(self, dpi):
        subprocess.run([self.session.loader, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                        "/t", "REG_DWORD", "/d", str(dpi), "/f"], env=self.session.env(), stdin=subprocess.DEVNULL,
                       capture_output=True, check=True, timeout=120)

    def test_each_canvas_pixel_is_a_whole_block_of_the_dpi_s_whole_scale(self):
        self.addCleanup(self.set_dpi, 96)
        for dpi, scale in ((144, 1), (192, 2), (288, 3)):
            with self.subTest(dpi=dpi):
                self.set_dpi(dpi)
                clock = self.session.start((10, 42, 17))
                self.addCleanup(clock.stop)
                window = self.session.window_of(clock)
                face, _ = next_face_in_blocks(clock, lambda: self.session.capture(window), scale,
                                              self.session.start_seconds)
                self.assertIn(seconds_of_day(face) - seconds_of_day((10, 42, 17)), range(0, 30))
                # At a whole scale the window is as large on the screen as at 100 %: the whole screen.
                width = int(self.session.display.xdotool("getwindowgeometry", "--shell", str(window))
                            .split("WIDTH=")[1].split()[0])
                self.assertEqual(width, 1024)
                clock.stop()
                self.assertEqual(bytes(clock.errors), b"")


if __name__ == "__main__":
    outcome = unittest.main(verbosity=2, exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    # Nothing ran because this machine cannot run the program: tell the test runner it was skipped.
    sys.exit(77 if outcome.skipped and outcome.testsRun <= len(outcome.skipped) else 0)
