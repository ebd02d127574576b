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
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from e2e.contract import REPORT, ClockContract
from harness import ROOT, wine
from harness.binaries import I386, image_base, pe_machine
from harness.blocks import next_face
from harness.displays import VirtualDisplay, wait_for
from harness.face import seconds_of_day
from harness.program import RunningClock, fail_write_env
from harness.sessions import WineSession

ICO = os.path.join(ROOT, "packaging", "icons", "binclock-desktop.ico")
EXE = os.path.abspath(os.environ.get("BINCLOCK_EXE", os.path.join(ROOT, "build", "win32", "binclock.exe")))
# The program is built stripped, with its symbols beside it.
SYMBOLS = EXE + ".debug" if os.path.exists(EXE + ".debug") else EXE
# Built beside the program: its code leaving by exit() with the window open.
EXIT_PROBE = os.path.join(os.path.dirname(EXE), "win32_exit_probe.exe")
# STATUS_CONTROL_C_EXIT, the program's code for a console's Ctrl+C, Ctrl+Break or close.
CONTROL_C_EXIT = 0xC000013A
DRAW_DIGIT_ROW = "DrawDigitRow(int, unsigned short)"


class Win32ProgramTest(unittest.TestCase):
    """What the shipped program is, read from the file: no Wine needed."""

    def setUp(self):
        if not os.path.exists(EXE):
            self.skipTest("no program at %s" % EXE)
        if pe_machine(EXE) != I386:
            self.skipTest("%s is not the 32-bit build" % EXE)

    def test_a_32_bit_console_program_that_needs_only_system_libraries(self):
        headers = subprocess.run(["i686-w64-mingw32-objdump", "-p", EXE], stdout=subprocess.PIPE, text=True,
                                 check=True).stdout
        self.assertIn("file format pei-i386", headers)
        self.assertRegex(headers, r"Magic\s+010b\s+\(PE32\)")
        self.assertRegex(headers, r"Subsystem\s+00000003\s+\(Windows CUI\)")
        # Vista, the first Windows with GetTickCount64, which the thread library imports.
        for field in ("Subsystem", "OSystem"):
            self.assertRegex(headers, r"Major%sVersion\s+6\n" % field)
            self.assertRegex(headers, r"Minor%sVersion\s+0\n" % field)
        libraries = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
        self.assertTrue(libraries, headers)
        self.assertLessEqual(libraries, {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll"})
        # Aware of terminal servers: Remote Desktop redirects nothing of it.
        characteristics = int(re.search(r"DllCharacteristics\s+([0-9a-f]+)", headers).group(1), 16)
        self.assertTrue(characteristics & 0x8000, headers)

    def test_it_ships_stripped_with_its_symbols_beside_it(self):
        nm = ["i686-w64-mingw32-nm", "-C", "--defined-only"]
        stripped = subprocess.run(nm + [EXE], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertIn("no symbols", stripped.stderr)
        symbols = subprocess.run(nm + [SYMBOLS], stdout=subprocess.PIPE, text=True, check=True).stdout
        self.assertRegex(symbols, r"(?m)^[0-9a-f]{8} T %s$" % re.escape(DRAW_DIGIT_ROW))
        link = subprocess.run(["i686-w64-mingw32-objdump", "-s", "-j", ".gnu_debuglink", EXE],
                              stdout=subprocess.PIPE, text=True, check=True).stdout
        self.assertIn("binclock.exe.deb", link)

    def test_one_manifest_declares_the_program_aware_of_each_monitor_s_dpi(self):
        listing = subprocess.run(["wrestool", "-l", EXE], stdout=subprocess.PIPE, text=True, check=True).stdout
        self.assertEqual(len(re.findall(r"--type=24 ", listing)), 1, listing)
        self.assertIn("--type=24 --name=1 ", listing)
        manifest = subprocess.run(["wrestool", "-x", "--raw", "-t", "24", EXE], stdout=subprocess.PIPE,
                                  check=True).stdout.decode()
        self.assertRegex(manifest, r">true/pm</dpiAware>")
        self.assertRegex(manifest, r">PerMonitorV2, PerMonitor</dpiAwareness>")

    def test_the_manifest_runs_it_as_its_invoker_on_every_windows_it_names(self):
        """Never elevated, so that no copy named "setup" or "update" asks for an administrator
        and nothing is virtualised; Vista, 7, 8, 8.1 and 10/11 named as the systems it knows."""
        manifest = subprocess.run(["wrestool", "-x", "--raw", "-t", "24", EXE], stdout=subprocess.PIPE,
                                  check=True).stdout
        root = ElementTree.fromstring(manifest)
        levels = root.findall("./{urn:schemas-microsoft-com:asm.v3}trustInfo/{urn:schemas-microsoft-com:asm.v3}"
                              "security/{urn:schemas-microsoft-com:asm.v3}requestedPrivileges/"
                              "{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel")
        self.assertEqual([level.attrib for level in levels], [{"level": "asInvoker", "uiAccess": "false"}])
        compatibility = "{urn:schemas-microsoft-com:compatibility.v1}"
        systems = [system.get("Id") for system in
                   root.findall("./%scompatibility/%sapplication/%ssupportedOS" % ((compatibility,) * 3))]
        self.assertEqual(systems, [
            "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
            "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
            "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
            "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
            "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
        ])

    def test_no_static_destructor_can_end_the_program_in_terminate(self):
        """Every destructor the C run-time's exit table runs (a __tcf_ function) is read from the
        program: none may reach std::terminate or a std::thread, as a joinable std::thread's does,
        since the exit table can run after Windows ended the window thread (ExitProcess). The C++
        run-time's own (its emergency pool's lock) may remain."""
        listing = subprocess.run(["i686-w64-mingw32-nm", "--defined-only", "-n", SYMBOLS],
                                 stdout=subprocess.PIPE, text=True, check=True).stdout
        code = [(int(address, 16), name) for address, kind, name in
                (line.split(" ", 2) for line in listing.splitlines()) if kind in "Tt"]
        names = {}
        for address, name in code:
            names.setdefault(address, name)
        forbidden = {address for address, name in code if name == "__ZSt9terminatev" or "St6thread" in name}
        self.assertTrue(forbidden, "no std::terminate among the program's symbols")
        destructors = sorted({address for address, name in code if "__tcf_" in name})
        for start in destructors:
            end = min(address for address in names if address > start)
            body = subprocess.run(["i686-w64-mingw32-objdump", "-d", "--no-show-raw-insn",
                                   "--start-address=%d" % start, "--stop-address=%d" % end, EXE],
                                  stdout=subprocess.PIPE, text=True, check=True).stdout
            called = {int(target, 16) for target in re.findall(r"\s(?:call|jmp)\s+(?:0x)?([0-9a-f]+)\b", body)}
            self.assertFalse(called & forbidden, "the exit table's %s calls %s:\n%s" % (
                names[start], [names[target] for target in called & forbidden], body))

    def test_each_row_reaches_its_output_check_by_a_call_that_returns_into_the_row(self):
        """The error report names the return address of the failing output check: that address
        must lie in DrawDigitRow, so the check is called from it and is not its last jump."""
        listing = subprocess.run(["i686-w64-mingw32-nm", "-C", "--defined-only", "-n", SYMBOLS],
                                 stdout=subprocess.PIPE, text=True, check=True).stdout
        code = [(int(address, 16), name) for address, kind, name in
                (line.split(" ", 2) for line in listing.splitlines()) if kind in "Tt"]
        starts = {name: address for address, name in code}
        self.assertIn(DRAW_DIGIT_ROW, starts, "no %s in the program" % DRAW_DIGIT_ROW)
        start = starts[DRAW_DIGIT_ROW]
        end = min(address for address, _ in code if address > start)
        function = subprocess.run(["i686-w64-mingw32-objdump", "-d", "--no-show-raw-insn", "--start-address=%d" % start,
                                   "--stop-address=%d" % end, EXE], stdout=subprocess.PIPE, text=True,
                                  check=True).stdout
        lines = [line for line in function.splitlines() if re.match(r"^\s*[0-9a-f]+:\s", line)]
        check = re.compile(r"\s(call|jmp)\s+(0x)?%x\b" % starts["IOCheck()"])
        checks = [i for i, line in enumerate(lines) if check.search(line)]
        self.assertEqual(len(checks), 1, function)
        self.assertRegex(lines[checks[0]], r"\scall\s")
        # The instruction after the call, where the check returns to, is the row's own.
        self.assertLess(checks[0] + 1, len(lines), "the call is the row's last instruction")


def ico_images(path):
    """The 32-bit images of an .ico file by size, each its ARGB pixels row by row from the top."""
    with open(path, "rb") as ico:
        data = ico.read()
    images = {}
    for entry in range(struct.unpack_from("<H", data, 4)[0]):
        _, _, _, _, _, bits, _, offset = struct.unpack_from("<4B2H2I", data, 6 + 16 * entry)
        if bits != 32 or data[offset:offset + 4] != struct.pack("<I", 40):
            continue  # a PNG image
        width, doubled_height = struct.unpack_from("<2i", data, offset + 4)
        height = doubled_height // 2
        pixels = struct.unpack_from("<%dI" % (width * height), data, offset + 40)
        images[(width, height)] = [pixel for y in reversed(range(height))
                                   for pixel in pixels[y * width:(y + 1) * width]]
    return images


class Win32ClockTest(ClockContract, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(EXE):
            raise unittest.SkipTest("no program at %s: build the win32 preset first" % EXE)
        reason = wine.why_cannot_run(wine.loader_for(EXE))
        if reason:
            raise unittest.SkipTest(reason)
        cls.session = cls.enterClassContext(WineSession(EXE))

    def test_the_window_shows_the_programs_own_icon_big_and_small(self):
        """Wine hands the window's icons to the desktop as _NET_WM_ICON: both system sizes (32 and 16
        pixels under Wine) must be the program's own images, not Wine's generic icon."""
        clock = self.start()
        window = self.window_of(clock)
        self.assertTrue(clock.wait_lines(3, self.session.start_seconds))
        shown = self.session.display.window_icons(window)
        own = ico_images(ICO)
        for size in ((32, 32), (16, 16)):
            self.assertIn(size, shown, sorted(shown))
            self.assertEqual(shown[size], own[size], size)

    def test_ctrl_c_ends_it_with_control_c_exit_and_says_nothing(self):
        """Wine turns SIGINT into the console's CTRL_C_EVENT: the program's own handler ends it at
        once with STATUS_CONTROL_C_EXIT, of which Wine hands Linux the low byte, and writes nothing
        on standard error. Windows' default handler would end it by ExitProcess, under Wine with 0."""
        clock = self.start()
        self.window_of(clock)
        self.assertTrue(clock.wait_lines(3, self.session.start_seconds))
        clock.process.send_signal(signal.SIGINT)
        self.assertEqual(clock.wait_exit(self.session.start_seconds), CONTROL_C_EXIT & 0xFF)
        self.assertEqual(bytes(clock.errors), b"")

    def test_the_exit_table_run_while_the_window_thread_serves_the_window_neither_aborts_nor_waits(self):
        """The program's code with its window open leaves by exit(), which runs the C run-time's
        exit table (Wine's ExitProcess never does): no static destructor may abort (a joinable
        std::thread would: "terminate called without an active exception", code 3), wait or
        write anything."""
        if not os.path.exists(EXIT_PROBE):
            self.skipTest("no %s beside the program" % EXIT_PROBE)
        probe = RunningClock([self.session.loader, EXIT_PROBE], self.session.env())
        self.addCleanup(probe.stop)
        self.assertEqual(probe.wait_exit(self.session.start_seconds), 0, bytes(probe.errors))
        self.assertEqual(bytes(probe.errors), b"")

    def test_the_report_names_the_running_programs_code_after_its_file_was_replaced(self):
        """The report's addresses come from the headers read and checked at start: a file put in
        the program's place later, here one whose header names another base, changes none of them."""
        if elf_class(os.environ.get("FAIL_WRITE", "")) != elf_class(self.session.loader):
            self.skipTest("the library that fails a write is not built for %s" % self.session.loader)
        folder = tempfile.mkdtemp(prefix="binclock-replaced-")
        self.addCleanup(shutil.rmtree, folder, True)
        program = os.path.join(folder, "binclock.exe")
        shutil.copy(EXE, program)
        line = 45  # some 15 seconds after the first line, long after the start
        env = self.session.env()
        failing = fail_write_env(line)
        env["LD_PRELOAD"] = ":".join(filter(None, [env.get("LD_PRELOAD"), failing.pop("LD_PRELOAD")]))
        env.update(failing)
        clock = RunningClock([self.session.loader, program], env)
        self.addCleanup(clock.stop)
        self.assertTrue(clock.wait_lines(3, self.session.start_seconds), bytes(clock.errors))
        os.rename(program, program + ".old")
        shutil.copy(EXE, program)
        with_image_base(program, 0x10000000 if pe_machine(EXE) == I386 else 0x180000000)
        self.assertEqual(clock.wait_exit(self.session.start_seconds), 101)
        written = bytes(clock.output)
        match = REPORT.fullmatch(written[2 * (line - 1):])
        self.assertTrue(match, written[-200:])
        first = int(match.group(1), 16)
        self.assertEqual(self.session.function_of(first), "DrawDigitRow(int, unsigned short)", written[-200:])
        chain = [int(address, 16) for address in re.findall(rb"  0x([0-9A-F]{8})\r\n", match.group(2))]
        # The chain names the program's code and nothing else, not its data.
        code = code_addresses(EXE)
        self.assertEqual([address for address in chain if address not in code], [], written[-200:])


def elf_class(path):
    """1 for a 32-bit ELF file, 2 for a 64-bit one, None for anything else: a preloaded library
    reaches only a loader of its own class."""
    try:
        with open(path, "rb") as elf:
            head = elf.read(5)
    except OSError:
        return None
    return head[4] if head[:4] == b"\x7fELF" else None


def code_addresses(program):
    """The program's code section as its error report shows addresses: as linked for a 32-bit
    program, as offsets in its image for a 64-bit one."""
    wide = pe_machine(program) != I386
    objdump = "x86_64-w64-mingw32-objdump" if wide else "i686-w64-mingw32-objdump"
    listing = subprocess.run([objdump, "-h", program], stdout=subprocess.PIPE, text=True, check=True).stdout
    size, start = (int(field, 16) for field in re.search(r"\s\.text\s+([0-9a-f]+)\s+([0-9a-f]+)", listing).groups())
    if wide:
        start -= image_base(program)
    return range(start, start + size)


def with_image_base(path, base):
    """The program at `path`, linked (as its header says) at another base: a different file."""
    with open(path, "r+b") as exe:
        data = bytearray(exe.read(4096))
        optional = struct.unpack_from("<I", data, 0x3C)[0] + 4 + 20
        if struct.unpack_from("<H", data, optional)[0] == 0x20B:
            struct.pack_into("<Q", data, optional + 24, base)
        else:
            struct.pack_into("<I", data, optional + 28, base)
        exe.seek(0)
        exe.write(data)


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
        self.session.prefix.restart_server()

    def test_each_canvas_pixel_is_a_whole_block_of_the_dpi_s_whole_scale(self):
        self.addCleanup(self.set_dpi, 96)
        for dpi, scale in ((144, 1), (192, 2)):
            with self.subTest(dpi=dpi):
                self.set_dpi(dpi)
                clock = self.session.start((10, 42, 17))
                self.addCleanup(clock.stop)
                window = self.session.window_of(clock)
                face, _ = next_face(clock, lambda: self.session.capture(window), scale,
                                    self.session.start_seconds)
                self.assertIn(seconds_of_day(face) - seconds_of_day((10, 42, 17)), range(0, 30))
                # At a whole scale the window is as large on the screen as at 100 %: the whole screen.
                width = int(self.session.display.xdotool("getwindowgeometry", "--shell", str(window))
                            .split("WIDTH=")[1].split()[0])
                self.assertEqual(width, 1024)
                clock.stop()
                self.assertEqual(bytes(clock.errors), b"")

    def test_the_icons_are_the_programs_own_at_the_sizes_of_the_dpi(self):
        """At 144 dpi the system's icon sizes are 48 and 24 pixels: each icon is loaded at its
        own size from the program's images, neither the other shrunk nor the 96 dpi ones."""
        self.addCleanup(self.set_dpi, 96)
        self.set_dpi(144)
        clock = self.session.start()
        self.addCleanup(clock.stop)
        window = self.session.window_of(clock)
        self.assertTrue(clock.wait_lines(3, self.session.start_seconds))
        shown = self.session.display.window_icons(window)
        own = ico_images(ICO)
        for size in ((48, 48), (24, 24)):
            self.assertIn(size, shown, sorted(shown))
            self.assertEqual(shown[size], own[size], size)


class TwoMonitorDisplay(VirtualDisplay):
    """Xephyr inside an Xvfb, one X screen over two Xinerama heads side by side, 1024 x 768 on
    the left and 800 x 600 on the right, with openbox. Without RANDR, Wine takes its monitors
    from Xinerama."""

    def __init__(self):
        super().__init__(1824, 768)
        self.host = None

    def __enter__(self):
        self.host = VirtualDisplay(1900, 800, window_manager=False).__enter__()
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xephyr", "-displayfd", str(write_end), "-screen", "1024x768", "-screen", "800x600", "+xinerama",
             "-extension", "RANDR", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), env=self.host.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            self.name = ":" + numbers.readline().strip()
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: self.root_property("_NET_SUPPORTING_WM_CHECK"), 10, "openbox to start")
        self._await_managed_windows()
        return self

    def __exit__(self, *exc):
        super().__exit__(*exc)
        self.host.__exit__(*exc)


class TwoMonitorWineSession(WineSession):
    """The Windows program under Wine on TwoMonitorDisplay."""

    def __init__(self, program):
        super().__init__(program)
        self.display = TwoMonitorDisplay()


class Win32MonitorsTest(unittest.TestCase):
    """The program under Wine on two monitors of different sizes."""

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(EXE):
            raise unittest.SkipTest("no program at %s: build the win64 preset first" % EXE)
        if shutil.which("Xephyr") is None:
            raise unittest.SkipTest("no Xephyr to show Wine two monitors")
        loader = wine.loader_for(EXE)
        reason = wine.why_cannot_run(loader)
        if reason:
            raise unittest.SkipTest(reason)
        if wine.emulator_of(loader):
            raise unittest.SkipTest("the program's code is emulated here: the 64-bit build covers monitors")
        cls.session = cls.enterClassContext(TwoMonitorWineSession(EXE))

    def geometry(self, window):
        shell = self.session.display.xdotool("getwindowgeometry", "--shell", str(window))
        return {key: int(value) for key, value in re.findall(r"(\w+)=(-?\d+)", shell)}

    def test_moved_between_monitors_it_takes_each_ones_room_and_runs_on(self):
        """Opened maximised on the larger monitor, moved onto the smaller one, where the window
        manager maximises it again, and back: each time the face is whole and the clock runs
        on, whatever the window thread reports of each monitor and size under the drawing lock."""
        clock = self.session.start((10, 42, 17))
        self.addCleanup(clock.stop)
        window = self.session.window_of(clock)
        self.assertTrue(self.session.is_maximised(window))
        for x, width in ((1050, 800), (20, 1024)):
            with self.subTest(width=width):
                self.session.display.xdotool("windowmove", str(window), str(x), "20")
                wait_for(lambda: self.geometry(window)["WIDTH"] == width, 20, "the window on that monitor")
                face, _ = next_face(clock, lambda: self.session.capture(window), 1, self.session.start_seconds)
                self.assertIn(seconds_of_day(face) - seconds_of_day((10, 42, 17)), range(0, 60))
        clock.stop()
        self.assertEqual(bytes(clock.errors), b"")

if __name__ == "__main__":
    outcome = unittest.main(verbosity=2, exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    # Nothing ran because this machine cannot run the program: tell the test runner it was skipped.
    sys.exit(77 if outcome.skipped and outcome.testsRun <= len(outcome.skipped) else 0)
