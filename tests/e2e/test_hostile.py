"""End-to-end tests of the Linux program in a hostile environment: limits on
file size, memory and descriptors, and a stray Wayland socket. Each ends the
way the program's exit codes promise, with the real reason on standard error.

    BINCLOCK     the program (default build/linux/binclock)
"""

import os
import socket
import subprocess
import tempfile
import time
import unittest

from harness import ROOT
from harness.binaries import is_foreign, sanitized
from harness.displays import VirtualDisplay
from harness.program import SANITIZER_ENV, RunningClock
from harness.sessions import LinuxSession, WaylandSession

BINARY = os.environ.get("BINCLOCK", os.path.join(ROOT, "build", "linux", "binclock"))
NOT_IN_GRAPHICS_MODE = b"Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)"



class HostileEnvironmentTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if is_foreign(BINARY):
            # Limits would fall on the emulator as much as on the program.
            raise unittest.SkipTest("the program runs under an emulator here")
        cls.session = cls.enterClassContext(LinuxSession(BINARY))

    def run_limited(self, limit, env=None, **streams):
        """The program under one resource limit (prlimit's option), to its end."""
        streams.setdefault("stdout", subprocess.PIPE)
        return subprocess.run(["prlimit", limit, "--", BINARY], env=env or self.session.env(),
                              stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=self.session.start_seconds,
                              **streams)

    def test_a_file_size_limit_fails_the_write_and_ends_it_with_101(self):
        # The limit falls at a line end and inside one: no signal ends it, the check reports the write.
        for size in (6, 7):
            with self.subTest(size=size), tempfile.TemporaryFile() as output:
                result = self.run_limited("--fsize=%d" % size, stdout=output)
                output.seek(0)
                self.assertEqual((result.returncode, output.read(), result.stderr),
                                 (101, (b"\r\n" * 4)[:size], b""))

    def test_a_wayland_socket_naming_a_standard_stream_is_ignored(self):
        # No compositor hands over a standard stream as its socket; taken, it would close
        # standard output, and the X connection would take its number.
        with tempfile.TemporaryDirectory() as runtime:
            for fd in ("0", "1", "2"):
                with self.subTest(WAYLAND_SOCKET=fd):
                    env = self.session.env(WAYLAND_DISPLAY="wayland-none", XDG_RUNTIME_DIR=runtime, WAYLAND_SOCKET=fd)
                    clock = RunningClock(self.session.command(), env)
                    self.addCleanup(clock.stop)
                    window = self.session.window_of(clock)
                    self.assertTrue(clock.wait_lines(6, self.session.start_seconds), bytes(clock.errors))
                    self.session.press(window, "a")
                    self.assertEqual(clock.wait_exit(self.session.start_seconds), 0)
                    self.assertEqual(bytes(clock.output), b"\r\n" * (len(clock.output) // 2))
                    self.assertEqual(bytes(clock.errors), b"")

    def test_without_memory_for_the_off_screen_copy_it_says_so_and_exits_with_one(self):
        if sanitized(BINARY):
            self.skipTest("a sanitizer's shadow memory needs more address space than any limit here leaves")
        # The copy of a 4096 x 2048 screen takes 32 MiB; the program starts in far less.
        with VirtualDisplay(4096, 2048, window_manager=False) as display:
            result = self.run_limited("--as=%d" % (24 << 20), env=display.env(**SANITIZER_ENV))
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertEqual(result.stderr.split(b"\r\n"), [
            b"Window creation failed: not enough memory for the off-screen copy of the 4096 x 2048 drawing area",
            NOT_IN_GRAPHICS_MODE, b""])

    def test_a_window_thread_that_cannot_start_ends_it_with_one_and_the_reason(self):
        if sanitized(BINARY):
            self.skipTest("a sanitizer's shadow memory needs more address space than any limit here leaves")
        # A default thread stack larger than the address space left: the thread cannot be made.
        result = subprocess.run(["sh", "-c", 'ulimit -s 4000000 && ulimit -v 2000000 && exec "$0"', BINARY],
                                env=self.session.env(), stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=self.session.start_seconds)
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertEqual(result.stderr.split(b"\r\n"), [
            b"Window creation failed: cannot start the window thread: Resource temporarily unavailable",
            NOT_IN_GRAPHICS_MODE, b""])

    def test_out_of_descriptors_it_says_so_rather_than_blame_the_display(self):
        # Four descriptors leave one for the drawing connection and none for the window's;
        # five leave one for the window's and none for the window thread's pipe.
        display = self.session.display.name
        for count, failure in ((4, b"cannot open display %s: Too many open files" % display.encode()),
                               (5, b"cannot make a pipe for the window thread: Too many open files")):
            with self.subTest(descriptors=count):
                # The leak checker would want descriptors of its own at the end.
                result = self.run_limited("--nofile=%d" % count,
                                          env=self.session.env(ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=0"))
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(result.stderr.split(b"\r\n"),
                                 [b"Window creation failed: " + failure, NOT_IN_GRAPHICS_MODE, b""])

    def test_a_full_non_blocking_output_is_waited_on(self):
        # Some parents leave standard output non-blocking: full for a moment, it holds the clock up, no more.
        reader, writer = os.pipe()
        os.set_blocking(writer, False)
        filled = 0
        try:
            while True:
                filled += os.write(writer, b"x" * 4096)
        except BlockingIOError:
            pass
        clock = self.enterContext(subprocess.Popen(self.session.command(), env=self.session.env(),
                                                   stdin=subprocess.DEVNULL, stdout=writer, stderr=subprocess.PIPE))
        os.close(writer)
        self.addCleanup(lambda: clock.poll() is None and clock.kill())
        # Whether its first lines found the pipe full or not, every byte comes through.
        time.sleep(1)
        with os.fdopen(reader, "rb") as output:
            self.assertEqual(output.read(filled), b"x" * filled)
            self.assertEqual(output.read(12), b"\r\n" * 6)
            self.assertIsNone(clock.poll())
            clock.terminate()
            clock.wait(self.session.start_seconds)
        self.assertEqual(clock.stderr.read(), b"")

    def test_a_refused_connection_says_the_servers_reason_and_only_ours(self):
        # A server that wants a cookie, and an authority file that has none for it.
        with tempfile.TemporaryDirectory() as folder:
            cookies, wrong = os.path.join(folder, "cookies"), os.path.join(folder, "wrong")
            subprocess.run(["xauth", "-f", cookies, "add", ":0", ".", "0123456789abcdef0123456789abcdef"], check=True,
                           stderr=subprocess.DEVNULL)
            with open(wrong, "wb") as text:
                text.write(b"no cookies here\n")
            server = subprocess.Popen(["Xvfb", "-displayfd", "1", "-auth", cookies, "-nolisten", "tcp"],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: (server.terminate(), server.wait(), server.stdout.close()))
            display = ":" + server.stdout.readline().decode().strip()
            env = dict(self.session.env(), DISPLAY=display, XAUTHORITY=wrong)
            env.pop("WAYLAND_DISPLAY", None)
            result = subprocess.run([BINARY], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                    timeout=self.session.start_seconds)
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertEqual(result.stderr.split(b"\r\n"), [
            b"Window creation failed: no Wayland compositor: WAYLAND_DISPLAY is not set; cannot open display "
            + display.encode() + b": the X server refused the connection: "
            b"Authorization required, but no authorization protocol specified", NOT_IN_GRAPHICS_MODE, b""])


class LongNamesTest(unittest.TestCase):

    def test_reasons_naming_long_displays_are_said_whole(self):
        # A 300-character Wayland display and a long X display name: both reasons
        # whole on the one failure line, however long the names in them.
        wayland = "w" * 300
        x11 = ":" + "7" * 200
        with tempfile.TemporaryDirectory() as runtime:
            env = dict(SANITIZER_ENV, PATH=os.environ.get("PATH", "/usr/bin:/bin"), XDG_RUNTIME_DIR=runtime,
                       WAYLAND_DISPLAY=wayland, DISPLAY=x11)
            result = subprocess.run([BINARY], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.split(b"\r\n")
        self.assertEqual(len(lines), 3, result.stderr)
        self.assertTrue(lines[0].startswith(b"Window creation failed: cannot connect to the Wayland compositor " +
                                            wayland.encode() + b": "), lines[0])
        self.assertTrue(lines[0].endswith(b"; cannot open display " + x11.encode()), lines[0])
        self.assertEqual(lines[1], b"Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)")
        self.assertEqual(lines[2], b"")


class HandedOverWaylandSocketTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if is_foreign(BINARY):
            raise unittest.SkipTest("the program runs under an emulator here")
        cls.session = cls.enterClassContext(WaylandSession(BINARY))

    def test_a_socket_handed_over_alone_is_used(self):
        # As a compositor starts a client of its own: WAYLAND_SOCKET names a connected socket, no display is named.
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as compositor:
            compositor.connect(self.session.compositor.socket)
            env = self.session.env(WAYLAND_SOCKET=str(compositor.fileno()))
            for name in ("WAYLAND_DISPLAY", "DISPLAY"):
                env.pop(name, None)
            clock = self.enterContext(subprocess.Popen([BINARY], env=env, stdin=subprocess.DEVNULL,
                                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                                       pass_fds=[compositor.fileno()]))
        self.addCleanup(lambda: clock.poll() is None and clock.kill())
        self.assertEqual(clock.stdout.read(12), b"\r\n" * 6, clock.stderr.read1() if clock.poll() else b"")
        clock.terminate()
        clock.wait(self.session.start_seconds)
        self.assertEqual(clock.stderr.read(), b"")


if __name__ == "__main__":
    unittest.main(verbosity=2)
