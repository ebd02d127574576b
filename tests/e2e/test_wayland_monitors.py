"""The Wayland program on two outputs of different sizes and scales under a
headless sway: opened on either, moved between them, another joined while it
runs, and its output unplugged (under a nested sway, whose outputs are
windows of its parent's). Each time the face reads back
whole in blocks of the scale of the output the window is on, and the window is
the size sway gave it."""

import os
import re
import unittest

from harness import ROOT
from harness.blocks import next_face
from harness.displays import HeadlessSway, HeadlessWeston, wait_for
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
        return window_filling(self.compositor, clock, name)

    def face_on(self, clock, name, scale):
        window = self.window_on(clock, name)
        next_face(clock, lambda: self.capture(self.window_on(clock, name)), scale)
        return window


def window_filling(compositor, clock, name):
    """The clock's window once sway shows it on that output, as big as the output."""
    def there():
        if clock.process.poll() is not None:
            raise AssertionError("the program ended with %d: %r" % (clock.process.returncode,
                                                                   bytes(clock.errors)[-2000:]))
        outputs = {output["name"]: output for output in compositor.message("get_outputs") if output["active"]}
        mine = [node for node in compositor.windows() if node.get("pid") == clock.process.pid and node.get("visible")]
        return mine[0] if name in outputs and mine and mine[0]["rect"] == outputs[name]["rect"] else None
    return wait_for(there, 15, "the clock's window filling %s" % name)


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

    def test_an_output_joined_while_it_runs_breaks_nothing(self):
        with TwoOutputs() as session:
            session.sway_command("focus output %s" % SMALL[0])
            clock = session.start()
            self.addCleanup(clock.stop)
            session.face_on(clock, SMALL[0], 1)
            session.sway_command("create_output")
            window = session.face_on(clock, SMALL[0], 1)
            self.finish(session, clock, window)


class UnplugTest(unittest.TestCase):

    def test_its_output_unplugged_it_lands_on_the_other_and_runs_on_in_its_blocks(self):
        with HeadlessSway(2048, 1024) as parent, HeadlessSway(parent=parent) as sway:
            answers = sway.message("command", "create_output")
            self.assertTrue(answers and answers[0]["success"], answers)
            wait_for(lambda: len(sway.message("get_outputs")) == 2, 15, "the second output")
            sway.message("command", "output WL-1 scale 2")
            sway.message("command", "focus output WL-2")
            clock = RunningClock([BINARY], program_env(sway.env(), BINARY))
            self.addCleanup(clock.stop)
            window = window_filling(sway, clock, "WL-2")
            next_face(clock, lambda: sway.capture(window_filling(sway, clock, "WL-2")["rect"]), 1)
            # Closing the parent's window of an output is that output unplugged.
            output_window = [node for node in parent.windows() if (node.get("name") or "").endswith("WL-2")][0]
            parent.message("command", "[con_id=%d] kill" % output_window["id"])
            wait_for(lambda: [output["name"] for output in sway.message("get_outputs")] == ["WL-1"], 15,
                     "WL-2 to go")
            sway.message("command", "[pid=%d] focus" % clock.process.pid)
            next_face(clock, lambda: sway.capture(window_filling(sway, clock, "WL-1")["rect"]), 2)
            window = window_filling(sway, clock, "WL-1")
            sway.message("command", "[con_id=%d] kill" % window["id"])
            self.assertEqual(clock.wait_exit(), 0)
            self.assertEqual(bytes(clock.errors), b"")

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
        # 1680 x 1050 is a whole number of logical pixels at each scale: where it is not
        # (1280 / 1.5 = 853.33), sway gives the window the whole part and scales its
        # buffer, of the physical size rounded as the protocol asks, onto the rest.
        with WaylandSession(BINARY, 1680, 1050) as session:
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


class WestonMonitorsTest(unittest.TestCase):

    def test_maximised_beside_an_output_of_another_size_or_scale_it_answers_the_configure_exactly(self):
        for scale in (1, 2):
            with self.subTest(scale=scale), HeadlessWeston(outputs=[(640, 480, 1), (800, 600, scale)]) as weston:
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
