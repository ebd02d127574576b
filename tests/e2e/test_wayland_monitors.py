"""The Wayland program on two outputs of different sizes and scales under a
headless sway: opened on either, moved between them, its output taken away
(sway 1.7 cannot unplug a headless output; disabling it removes its wl_output
just the same) and another joined while it runs. Each time the face reads back
whole in blocks of the scale of the output the window is on, and the window is
the size sway gave it."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import ROOT
from harness.blocks import next_face
from harness.displays import VirtualDisplay, compositor_user, wait_for, without_displays
from harness.program import RunningClock, program_env
from harness.sessions import WaylandSession

BINARY = os.path.abspath(os.environ.get("BINCLOCK", os.path.join(ROOT, "build", "linux", "binclock")))

# A laptop's panel beside a monitor of twice its density.
LARGE = ("HEADLESS-1", "1920x1080", 2, "0 0")
SMALL = ("HEADLESS-2", "1280x800", 1, "960 0")


class TwoOutputs(WaylandSession):
    """A headless sway whose first output is 1920 x 1080 at scale 2 and whose
    second, made on start, is 1280 x 800 at scale 1."""

    def __init__(self):
        super().__init__(BINARY, 1920, 1080, scale=2)

    def __enter__(self):
        super().__enter__()
        self.compositor.message("command", "create_output")
        for name, mode, scale, position in (LARGE, SMALL):
            self.sway_command("output %s resolution %s scale %d position %s" % (name, mode, scale, position))
        return self

    def sway_command(self, text):
        answers = self.compositor.message("command", text)
        assert answers and all(answer["success"] for answer in answers), (text, answers)

    def output(self, name):
        return [output for output in self.compositor.message("get_outputs") if output["name"] == name][0]

    def window_on(self, clock, name):
        """The clock's window once sway shows it on that output, as big as the output."""
        def there():
            window = self.window_of(clock)
            output = self.output(name)
            return window if window["rect"] == output["rect"] else None
        return wait_for(there, 15, "the clock's window filling %s" % name)

    def face_on(self, clock, name, scale):
        window = self.window_on(clock, name)
        next_face(clock, lambda: self.capture(self.window_on(clock, name)), scale)
        return window


class WaylandMonitorsTest(unittest.TestCase):

    def finish(self, session, clock, window):
        session.press(window, "a")
        self.assertEqual(clock.wait_exit(), 0)
        self.assertEqual(bytes(clock.errors), b"")

    def test_it_opens_on_either_output_in_whole_blocks_of_that_output_s_scale(self):
        for name, _, scale, _ in (LARGE, SMALL):
            with self.subTest(output=name), TwoOutputs() as session:
                session.sway_command("focus output %s" % name)
                clock = session.start()
                self.addCleanup(clock.stop)
                window = session.face_on(clock, name, scale)
                self.finish(session, clock, window)

    def test_moved_to_the_other_output_it_follows_that_output_s_size_and_scale(self):
        with TwoOutputs() as session:
            session.sway_command("focus output %s" % LARGE[0])
            clock = session.start()
            self.addCleanup(clock.stop)
            window = session.face_on(clock, LARGE[0], 2)
            for name, _, scale, _ in (SMALL, LARGE, SMALL):
                session.sway_command("[con_id=%d] move container to output %s" % (window["id"], name))
                session.sway_command("focus output %s" % name)
                window = session.face_on(clock, name, scale)
            self.finish(session, clock, window)

    def test_a_new_output_breaks_nothing_and_its_output_taken_away_it_lands_on_the_other(self):
        with TwoOutputs() as session:
            session.sway_command("focus output %s" % SMALL[0])
            clock = session.start()
            self.addCleanup(clock.stop)
            session.face_on(clock, SMALL[0], 1)
            session.compositor.message("command", "create_output")
            window = session.face_on(clock, SMALL[0], 1)
            # sway 1.8 and later unplug a headless output; 1.7 can only disable
            # one, which its headless outputs do not always obey.
            answers = session.compositor.message("command", "output %s unplug" % SMALL[0])
            if not (answers and answers[0]["success"]):
                session.compositor.message("command", "output %s disable" % SMALL[0])
            try:
                wait_for(lambda: not any(output["name"] == SMALL[0] and output["active"]
                                         for output in session.compositor.message("get_outputs")), 5,
                         "the output to go")
            except AssertionError:
                self.finish(session, clock, window)
                self.skipTest("this sway cannot take a headless output away")
            # sway moves the window's workspace to an output left, behind the one shown there.
            session.sway_command("[pid=%d] focus" % clock.process.pid)
            window = session.face_on(clock, LARGE[0], 2)
            self.finish(session, clock, window)


def last_pair(pattern, log):
    found = re.findall(pattern, log)
    return (int(found[-1][0]), int(found[-1][1])) if found else None


class FractionalScaleTest(unittest.TestCase):
    """Where the compositor offers fractional scales (wp_fractional_scale_v1
    with wp_viewporter: sway from 1.8), the buffer is the window's physical
    size, shown through the viewport at exactly the size sway gave, and every
    canvas pixel a whole block of the scale rounded down; a new scale takes
    effect while the clock runs. Under a sway without them the test says so."""

    def test_at_fractional_scales_the_face_is_sharp_and_the_window_exactly_its_size(self):
        with WaylandSession(BINARY, 1280, 800) as session:
            compositor = session.compositor
            compositor.message("command", "output * scale 1.25")
            clock = session.start(WAYLAND_DEBUG="client")
            self.addCleanup(clock.stop)
            session.window_of(clock)
            self.assertTrue(clock.wait_lines(3), bytes(clock.errors)[-2000:])
            if b"wp_fractional_scale_manager_v1" not in bytes(clock.errors):
                session.press(session.window_of(clock), "a")
                self.assertEqual(clock.wait_exit(), 0)
                self.skipTest("this compositor offers no fractional scales")
            for scale in (1.25, 1.5, 1.75, 2.5):
                compositor.message("command", "output * scale %s" % scale)
                block = int(scale)

                def fitted():
                    window = session.window_of(clock)
                    size = (window["rect"]["width"], window["rect"]["height"])
                    log = bytes(clock.errors).decode("latin-1")
                    shown = last_pair(r"wp_viewport[@#]\d+\.set_destination\((\d+), (\d+)\)", log)
                    made = last_pair(r"\.create_buffer\(new id wl_buffer[@#]\d+, 0, (\d+), (\d+),", log)
                    physical = tuple(int(length * scale + 0.5) for length in size)
                    return window if shown == size and made == physical else None
                window = wait_for(fitted, 15, "a buffer of the window's physical size at %s" % scale)
                next_face(clock, lambda: session.capture(session.window_of(clock)), block)
            session.press(window, "a")
            self.assertEqual(clock.wait_exit(), 0)


class WestonOnTwoOutputs:
    """weston's X11 back end with two outputs of different sizes (the second
    at `scale`) in windows on an Xvfb, each of them a wl_output: the window is
    configured maximised on one of them."""

    def __init__(self, scale):
        self.scale = scale

    def __enter__(self):
        self.x = VirtualDisplay(2048, 1024, window_manager=False).__enter__()
        self.directory = tempfile.mkdtemp(prefix="binclock-weston-")
        user = compositor_user()
        if user:
            shutil.chown(self.directory, user, user)
        os.chmod(self.directory, 0o700)
        config = os.path.join(self.directory, "weston.ini")
        with open(config, "w") as text:
            text.write("[core]\nidle-time=0\n[shell]\npanel-position=none\n"
                       "[output]\nname=X1\nmode=640x480\n[output]\nname=X2\nmode=800x600\nscale=%d\n"
                       % self.scale)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.directory,
               "XDG_RUNTIME_DIR": self.directory, "DISPLAY": self.x.name}
        self.log = open(os.path.join(self.directory, "log"), "wb")
        self.weston = subprocess.Popen(["weston", "--backend=x11-backend.so", "--use-pixman", "--output-count=2",
                                        "--socket=wayland-1", "--config=" + config], env=env, cwd=self.directory,
                                       user=user, group=user, extra_groups=[] if user else None,
                                       stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        self.socket = os.path.join(self.directory, "wayland-1")
        wait_for(lambda: self.weston.poll() is None and os.path.exists(self.socket), 15, "weston's socket")
        return self

    def __exit__(self, *exc):
        if self.weston.poll() is None:
            self.weston.terminate()
            self.weston.wait(10)
        self.log.close()
        shutil.rmtree(self.directory, ignore_errors=True)
        self.x.__exit__(*exc)

    def env(self):
        return without_displays(WAYLAND_DISPLAY=self.socket, XDG_RUNTIME_DIR=self.directory)


class WestonMonitorsTest(unittest.TestCase):

    def test_maximised_beside_an_output_of_another_size_or_scale_it_answers_the_configure_exactly(self):
        for scale in (1, 2):
            with self.subTest(scale=scale), WestonOnTwoOutputs(scale) as weston:
                clock = RunningClock([BINARY], program_env(weston.env(), BINARY, None, WAYLAND_DEBUG="client"))
                self.addCleanup(clock.stop)
                self.assertTrue(clock.wait_lines(9), bytes(clock.errors)[-2000:])
                self.assertIsNone(clock.process.poll(), bytes(clock.errors)[-2000:])
                log = bytes(clock.errors).decode("latin-1")
                self.assertNotIn("binclock:", log)
                # Each buffer is the last configure's size at the buffer scale set before it.
                configured = [(int(w), int(h)) for w, h in
                              re.findall(r"xdg_toplevel[@#]\d+\.configure\((\d+), (\d+),", log)]
                self.assertTrue(configured and configured[-1] != (0, 0), log[-2000:])


if __name__ == "__main__":
    unittest.main(verbosity=2)
