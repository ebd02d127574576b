"""The real Linux program as the only thing on a screen, under cage, the kiosk
compositor: it fills the screen black with its face at the top left, a key ends
it, and losing cage ends it with its one line.

Under a headless cage of one output (cage 0.1.4 on wlroots 0.15, Debian 12's)
the window has exactly the output's size, and cage redraws only what a commit
damages: a window that waited for a frame callback after a commit that damaged
nothing stayed black there, so this is the case read back. cage's log says
"Basic output test failed" at each frame whatever the client draws. Nor does
cage take a virtual keyboard (wtype): keys are pressed in a headless sway in
which cage runs as a window the size of a small screen, 800 x 480.

    BINCLOCK  the program (default build/linux/binclock)
"""

import os
import signal
import subprocess
import unittest

from harness import ROOT
from harness.binaries import is_foreign
from harness.displays import Cage, HeadlessSway, wait_for
from harness.face import decode_face
from harness.program import SANITIZER_ENV

BINARY = os.environ.get("BINCLOCK", os.path.join(ROOT, "build", "linux", "binclock"))
LOST = b"binclock: the connection to the Wayland compositor was lost\r\n"


class KioskTest(unittest.TestCase):
    # Under qemu's emulation an ARM program takes seconds to start.
    seconds = 60 if is_foreign(BINARY) else 15

    def program_env(self):
        return dict(os.environ, **SANITIZER_ENV)

    def read_face(self, cage):
        """The face of a picture taken while the clock runs, once a whole one shows."""
        self.assertTrue(cage.clock.wait_lines(3, self.seconds), bytes(cage.clock.errors))

        wrong = []

        def whole():
            try:
                return decode_face(cage.capture())
            except AssertionError as error:
                wrong[:] = [error]
                return None
        try:
            return wait_for(whole, self.seconds, "a whole face under cage")
        except AssertionError:
            # A clock that goes on writing its lines while the screen shows no face has
            # stopped handing pictures to cage.
            raise AssertionError("no whole face under cage, with %d lines written: %s"
                                 % (len(cage.clock.line_times), wrong[0])) from None

    def test_on_a_small_screen_the_face_shows_at_the_top_left_and_a_key_ends_it(self):
        with HeadlessSway(800, 480) as sway, Cage([BINARY], self.program_env(), parent=sway) as cage:
            # cage covers the whole screen, which reads black but for the face at the top left.
            self.read_face(cage)
            windows = sway.windows()
            self.assertEqual([window["rect"] for window in windows], [{"x": 0, "y": 0, "width": 800, "height": 480}])
            sway.message("command", "[con_id=%d] focus" % windows[0]["id"])
            wait_for(lambda: sway.windows()[0].get("focused"), 10, "cage's window to take the keys")
            # Pressed in the sway session: cage hands the key on to the clock.
            subprocess.run(["wtype", "-k", "a"], env=sway.env(), check=True, timeout=20)
            self.assertEqual(cage.program_exit(self.seconds), 0)

    def test_under_a_headless_cage_it_draws_until_cage_goes(self):
        with Cage([BINARY], self.program_env(), outputs=1) as cage:
            self.read_face(cage)
            lines = len(cage.clock.line_times)
            self.assertTrue(cage.clock.wait_lines(lines + 3, self.seconds))
            # SIGHUP ends cage at once; on SIGTERM cage 0.1.4 aborts on an assertion of its own.
            cage.clock.process.send_signal(signal.SIGHUP)
            self.assertEqual(cage.program_exit(self.seconds), 1)
            self.assertIn(LOST, bytes(cage.clock.errors))


if __name__ == "__main__":
    unittest.main(verbosity=2)
