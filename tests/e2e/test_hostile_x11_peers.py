"""End-to-end tests of the Linux program with X servers that misbehave: one
whose socket is taken, after the server is gone, by a process that never
answers, and one whose setup no client can use. Each ends by the program's own
code with one line saying what happened, and nothing of the libraries' own.

    BINCLOCK     the program (default build/linux/binclock)
"""

import os
import subprocess
import unittest

from harness import ROOT
from harness.binaries import is_foreign
from harness.displays import wait_for, without_displays
from harness.fake_x11 import SOCKETS, FakeXServer, SilentListener, free_display_number, setup_reply
from harness.program import SANITIZER_ENV, RunningClock

BINARY = os.environ.get("BINCLOCK", os.path.join(ROOT, "build", "linux", "binclock"))
NOT_IN_GRAPHICS_MODE = b"Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)"
# A bound for a program that should end and does not: it is hung, however busy the machine.
HUNG_SECONDS = 120


class HostileXServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if is_foreign(BINARY):
            raise unittest.SkipTest("the program runs under an emulator here")

    def test_a_server_gone_whose_socket_never_answers_ends_it_as_lost(self):
        # A hung server started anew, or a tool that inherited the listening socket: the check
        # whether the server lives on gets a connection and never an answer.
        # Its socket at the path alone: a socket in the abstract namespace would outlive a
        # killed server's last connections for a moment, and the check would find that instead.
        number = free_display_number()
        server = subprocess.Popen(["Xvfb", ":%d" % number, "-nolisten", "tcp", "-nolisten", "local", "-noreset"],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (server.poll() is None and server.kill(), server.wait()))
        path = "%s/X%d" % (SOCKETS, number)
        wait_for(lambda: os.path.exists(path), HUNG_SECONDS, "Xvfb's socket")
        env = dict(without_displays(**SANITIZER_ENV), DISPLAY=":%d" % number)
        clock = RunningClock([BINARY], env)
        self.addCleanup(clock.stop)
        self.assertTrue(clock.wait_lines(6, HUNG_SECONDS), bytes(clock.errors))
        os.unlink(path)
        with SilentListener(path):
            # Killed, the server leaves the path to the silent one.
            server.kill()
            server.wait()
            # The display stays taken, as by a hung server: other servers starting now pass it by.
            lock = "/tmp/.X%d-lock" % number
            with open(lock, "w") as text:
                text.write("%10d\n" % os.getpid())
            self.addCleanup(os.unlink, lock)
            code = clock.wait_exit(HUNG_SECONDS)
        self.assertEqual((code, bytes(clock.errors)), (1, b"binclock: the connection to the X server was lost\r\n"))

    def test_a_setup_no_client_can_use_is_refused_in_our_words(self):
        # No resource ids to name a window with: Xlib would say "invalid setup" on standard error.
        with FakeXServer(setup_reply(resource_id_mask=0)) as server:
            result = subprocess.run([BINARY], env=server.env(**SANITIZER_ENV), stdin=subprocess.DEVNULL,
                                    capture_output=True, timeout=HUNG_SECONDS)
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertEqual(result.stderr.split(b"\r\n"), [
            b"Window creation failed: no Wayland compositor: WAYLAND_DISPLAY is not set; cannot open display "
            + server.name.encode() + b": the X server's setup grants no resource ids", NOT_IN_GRAPHICS_MODE, b""])


if __name__ == "__main__":
    unittest.main(verbosity=2)
