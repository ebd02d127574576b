"""End-to-end tests of the Linux program with a Wayland compositor that
misbehaves, or one it has no room to hear: keymaps whose declared size is not
their file's, a keymap that is none, and descriptors run out. Each ends by the
program's own code, or runs on, with nothing of the libraries' own on
standard error.

    BINCLOCK     the program (default build/linux/binclock)
"""

import glob
import os
import pwd
import subprocess
import unittest

from harness import ROOT
from harness.binaries import is_foreign, sanitized
from harness.displays import HeadlessWeston, wait_for
from harness.fake_wayland import KeymapLiar
from harness.program import RunningClock, program_env
from harness.sessions import WaylandSession

BINARY = os.environ.get("BINCLOCK", os.path.join(ROOT, "build", "linux", "binclock"))
NOT_IN_GRAPHICS_MODE = b"Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)"
# A bound for a program that should end, or draw, and does not: it is hung, however busy the machine.
HUNG_SECONDS = 120
TWO_CYCLES = 6


def threads_of(uid):
    """The threads a user runs now, as its thread limit counts them."""
    count = 0
    for task in glob.glob("/proc/[0-9]*/task/[0-9]*"):
        try:
            count += os.stat(task).st_uid == uid
        except OSError:
            pass
    return count


class HostileCompositorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if is_foreign(BINARY):
            raise unittest.SkipTest("the program runs under an emulator here")
        cls.session = cls.enterClassContext(WaylandSession(BINARY))

    def clock_behind(self, keymap):
        """The program connected to the compositor through a liar telling `keymap`."""
        liar = self.enterContext(KeymapLiar(self.session.compositor.socket, keymap))
        clock = RunningClock([BINARY], self.session.env(WAYLAND_DISPLAY=liar.socket_path))
        self.addCleanup(clock.stop)
        return liar, clock

    def window(self):
        """The clock's window, known by its app id: to the compositor the liar is the client."""
        return wait_for(lambda: [node for node in self.session.compositor.windows()
                                 if node.get("app_id") == "binclock-desktop" and node.get("visible")],
                        HUNG_SECONDS, "the clock's window")[0]

    def test_keymaps_that_are_none_leave_keys_uncounted_and_nothing_said(self):
        # A file shorter than declared, its text without an end; and a device of endless zeros.
        cases = {"shorter than declared": lambda text: (text[:4096].replace(b"\0", b" "), 8192),
                 "endless zeros": lambda text: ("/dev/zero", 8192)}
        for name, keymap in cases.items():
            with self.subTest(name):
                liar, clock = self.clock_behind(keymap)
                self.assertTrue(clock.wait_lines(TWO_CYCLES, HUNG_SECONDS), bytes(clock.errors))
                # sway sends a keymap once a keyboard has typed: the key that brings it cannot be read.
                self.session.press(self.window(), "a")
                wait_for(lambda: liar.keymaps_sent > 0, HUNG_SECONDS, "a keymap to be sent")
                lines = len(clock.line_times)
                self.assertTrue(clock.wait_lines(lines + 3, HUNG_SECONDS), bytes(clock.errors))
                clock.process.terminate()
                self.assertEqual((clock.wait_exit(HUNG_SECONDS), bytes(clock.errors)), (-15, b""))

    def test_a_keymap_declared_far_larger_than_its_file_is_read_whole(self):
        liar, clock = self.clock_behind(lambda text: (text, 1 << 31))
        self.assertTrue(clock.wait_lines(TWO_CYCLES, HUNG_SECONDS), bytes(clock.errors))
        self.session.press(self.window(), "a")
        self.assertEqual((clock.wait_exit(HUNG_SECONDS), bytes(clock.errors)), (0, b""))
        self.assertGreater(liar.keymaps_sent, 0)

    def test_out_of_descriptors_for_a_file_on_the_connection_it_says_so(self):
        # With few descriptors a file passed over the connection (the keymap the compositor
        # sends, a buffer's memory) cannot be had: the compositor is there all along.
        if sanitized(BINARY):
            self.skipTest("the sanitizers' run time needs descriptors of its own (a pipe to check a vptr)")
        for count in (4, 5, 6):
            with self.subTest(descriptors=count):
                result = subprocess.run(["prlimit", "--nofile=%d" % count, "--", BINARY],
                                        env=self.session.env(ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=0"),
                                        stdin=subprocess.DEVNULL, capture_output=True, timeout=HUNG_SECONDS)
                lines = result.stderr.split(b"\r\n")
                self.assertEqual((result.returncode, len(lines), lines[1:]), (1, 3, [NOT_IN_GRAPHICS_MODE, b""]),
                                 result.stderr)
                self.assertRegex(lines[0], b"^Window creation failed: .*: Too many open files$")
                self.assertNotIn(b"lost", lines[0])

class TitleBarLibrariesTest(unittest.TestCase):
    """Under weston libdecor's cairo plugin draws the title bar with pango, whose
    thread GLib would end the process for (a trap signal) where it cannot start."""

    @classmethod
    def setUpClass(cls):
        if is_foreign(BINARY):
            raise unittest.SkipTest("the program runs under an emulator here")
        if sanitized(BINARY):
            raise unittest.SkipTest("a sanitizer's shadow memory needs more address space than any limit here leaves")
        cls.weston = cls.enterClassContext(HeadlessWeston())

    def assert_ends_by_its_own_code(self, clock):
        """The program ended by exit code 1 with one line naming the shortage, or ran on until ended."""
        if clock.wait_lines(TWO_CYCLES, HUNG_SECONDS):
            clock.process.terminate()
        code = clock.wait_exit(HUNG_SECONDS)
        lines = bytes(clock.errors).split(b"\r\n")
        if code == -15:
            self.assertEqual(lines, [b""])
            return
        self.assertEqual(code, 1, lines)
        if lines[0].startswith(b"Window creation failed: "):
            self.assertEqual(lines[1:], [NOT_IN_GRAPHICS_MODE, b""])
        else:
            self.assertEqual(len(lines), 2, lines)
            self.assertRegex(lines[0], b"^binclock: (not enough memory|a library of libdecor's plugin "
                                       b"failed: .*Resource temporarily unavailable)$")

    def test_an_address_space_too_small_for_their_threads_ends_it_by_its_own_code(self):
        # Measured: 40 and 50 MiB run out in the program's own requests, 60 and 65 in pango's thread.
        env = program_env(self.weston.env(), BINARY)
        for mebibytes in (50, 60, 65):
            with self.subTest(mebibytes=mebibytes):
                clock = RunningClock(["prlimit", "--as=%d" % (mebibytes << 20), "--", BINARY], env)
                self.addCleanup(clock.stop)
                self.assert_ends_by_its_own_code(clock)

    def test_a_thread_limit_ends_it_by_its_own_code(self):
        # A limit on the threads of a user holds for no one with root's powers: the program runs as
        # weston's user, whose threads count against it too, a few more allowed each time.
        if not self.weston.user:
            self.skipTest("a thread limit is tried as the compositor's own user, made when run as root")
        env = program_env(self.weston.env(), BINARY)
        for more in range(6):
            with self.subTest(more=more):
                threads = threads_of(pwd.getpwnam(self.weston.user).pw_uid)
                clock = RunningClock(["setpriv", "--reuid=" + self.weston.user, "--regid=" + self.weston.user,
                                      "--clear-groups", "prlimit", "--nproc=%d" % (threads + more), "--", BINARY],
                                     env)
                self.addCleanup(clock.stop)
                self.assert_ends_by_its_own_code(clock)

if __name__ == "__main__":
    unittest.main(verbosity=2)
