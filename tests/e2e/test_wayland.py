"""End-to-end tests of the real Linux program on Wayland, under a headless sway
(harness/displays.py): the contract every program keeps (contract.py), and what only the
Wayland window has to show.

    BINCLOCK     the program (default build/linux/binclock)
    FAIL_WRITE  the library that fails one write (ctest sets it)
"""

import math
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

from e2e.contract import ClockContract
from harness import ROOT
from harness.binaries import sanitized
from harness.blocks import next_face, shrunk, whole_blocks
from harness.displays import (HUNG_SECONDS, Cage, DecoratedSway, HeadlessSway, HeadlessWeston, VirtualDisplay,
                              wait_for, without_displays)
from harness.face import FACE_SIZE, decode_face, seconds_of_day
from harness.pictures import cropped, title_bar
from harness.pointer import VirtualPointer, press_at
from harness.program import SANITIZER_ENV, RunningClock, program_env
from harness.sessions import WaylandSession

BINARY = os.path.abspath(os.environ.get("BINCLOCK", os.path.join(ROOT, "build", "linux", "binclock")))
NOT_IN_GRAPHICS_MODE = b"Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)"


def protocol_log(log):
    """A client's protocol log (WAYLAND_DEBUG, bytes or text) with every object named
    as name@id: libwayland 1.23 and later write name#id, the ones before name@id."""
    pattern, at = (rb"\b(\w+)#(\d+)\b", rb"\1@\2") if isinstance(log, bytes) else (r"\b(\w+)#(\d+)\b", r"\1@\2")
    return re.sub(pattern, at, log)


def protocol_log_commits(log):
    """The commits in a client's protocol log (WAYLAND_DEBUG), after checking
    that no frame callback is asked for (each would wake the program once more
    and pace nothing: the clock commits a few times a second), that a buffer
    is attached (so written) only once the compositor has let it go, and that
    no commit damages more than the face but the first picture and the first
    after each configure the program acknowledges: that may give the window a
    new size (sway 1.10 configures it again, maximised, after its first picture)."""
    held = set()
    whole = True  # the next commit of a buffer may damage more than the face
    attached = False  # a buffer is attached for the next commit
    commits = 0
    for line in protocol_log(log.decode()).splitlines():
        call = re.search(r"(->)? (\w+)@(\d+)\.(\w+)\((.*)\)$", line)
        if not call:
            continue
        sent, kind, number, name, arguments = call.groups()
        if sent and name == "ack_configure":
            whole = True
        elif sent and name == "attach" and arguments.startswith("wl_buffer@"):
            buffer = arguments.split(",")[0]
            if buffer in held:
                raise AssertionError("a buffer the compositor holds was attached again: " + line)
            held.add(buffer)
            attached = True
        elif kind == "wl_buffer" and name in ("release", "destroy"):
            held.discard("wl_buffer@" + number)
        elif sent and kind == "wl_surface" and name == "frame":
            raise AssertionError("a frame callback was asked for: " + line)
        elif sent and kind == "wl_surface" and name == "commit":
            commits += 1
            whole = whole and not attached
            attached = False
        elif sent and name == "damage_buffer":
            left, top, width, height = (int(value) for value in arguments.split(", "))
            if not whole and not (left + width <= FACE_SIZE[0] and top + height <= FACE_SIZE[1]):
                raise AssertionError("damage beyond the face: " + line)
    return commits


def parent_of(pid):
    with open("/proc/%d/stat" % pid) as stat:
        return int(stat.read().rsplit(")", 1)[1].split()[1])


def rows_sent_before_lines(trace):
    """From `strace -f -e trace=sendmsg,write` of the program run with
    WAYLAND_DEBUG=client: for each line end written, whether since the line
    before a wl_surface.commit of the window's surface was marshalled (the
    protocol log's line of it, by either thread) and the connection's buffer
    sent after it (a sendmsg begun: libwayland sends under its own lock, so a
    flush that finds another thread sending returns only once that is done)."""
    surface = None
    marshalled = sent = False
    results = []
    for line in protocol_log(trace).splitlines():
        match = re.match(r"\d+ +(\w+)\((\d+), (.*)", line)
        if not match:
            continue
        call, fd, rest = match.groups()
        if call == "write" and fd == "2":
            made = re.search(r"get_xdg_surface\(new id xdg_surface@\d+, (wl_surface@\d+)\)", rest)
            if made and surface is None:
                surface = made.group(1)
            elif surface and "-> %s.commit()" % surface in rest:
                marshalled, sent = True, False
        elif call == "sendmsg" and marshalled:
            sent = True
        elif call == "write" and fd == "1" and rest.startswith('"\\r\\n"'):
            results.append(sent)
            marshalled = sent = False
    return results


class WaylandClockTest(ClockContract, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = cls.enterClassContext(WaylandSession(BINARY, 1024, 768))

    def test_the_window_is_the_program_s_and_a_letter_of_another_layout_ends_it(self):
        clock = self.start((0, 0, 0))
        window = self.window_of(clock)
        self.assertEqual(window["app_id"], "binclock-desktop")
        # No bar and no border: the maximised window covers the output from its origin.
        self.assertEqual(window["rect"], {"x": 0, "y": 0, "width": 1024, "height": 768})
        self.session.press(window, "\u0436")  # Cyrillic zhe, typed as text
        self.assertEqual(self.wait_exit(clock), 0)
        self.assert_whole_cycles(clock)
        self.assertEqual(bytes(clock.errors), b"")

    def test_each_row_is_with_the_compositor_before_its_line(self):
        # As on X11, where each row reaches the server before its line: the row's commit has
        # left the program before the line end is written.
        with tempfile.TemporaryDirectory() as place:
            trace = os.path.join(place, "trace")
            command = ["strace", "-f", "-qq", "-e", "trace=sendmsg,write", "-e", "signal=none", "-s", "200",
                       "-o", trace, *self.session.command()]
            # A leak checker cannot run under a tracer.
            no_leak_check = SANITIZER_ENV["ASAN_OPTIONS"] + ":detect_leaks=0"
            clock = RunningClock(command, self.session.env(WAYLAND_DEBUG="client", ASAN_OPTIONS=no_leak_check))
            self.addCleanup(clock.stop)
            self.assertTrue(clock.wait_lines(9, self.session.start_seconds), bytes(clock.errors))
            # The window is strace's child's.
            window = [node for node in self.session.compositor.windows() if node.get("app_id") == "binclock-desktop"
                      and parent_of(node["pid"]) == clock.process.pid][0]
            self.session.press(window, "a")
            self.assertEqual(self.wait_exit(clock), 0)
            with open(trace) as text:
                sent = rows_sent_before_lines(text.read())
        self.assertGreaterEqual(len(sent), 9)
        self.assertTrue(all(sent), "lines written before their row was sent: %r" % sent)

    def test_hidden_or_shown_each_row_is_committed_and_only_the_face_is_damaged(self):
        compositor = self.session.compositor
        clock = RunningClock(self.session.command(), self.session.env(WAYLAND_DEBUG="client"))
        self.addCleanup(clock.stop)
        window = self.window_of(clock)
        self.assertTrue(clock.wait_lines(3), bytes(clock.errors))
        # On a workspace not shown the compositor asks for no frames; the clock does not wait
        # for any: each row still goes to the compositor before its line.
        compositor.message("command", "[con_id=%d] move container to workspace hidden" % window["id"])
        self.addCleanup(compositor.message, "command", "workspace 1")
        hidden_from, lines_from = len(clock.errors), len(clock.line_times)
        self.assertTrue(clock.wait_lines(lines_from + 9))
        # The log comes through standard error, read apart from the lines: it may lag them a little.
        wait_for(lambda: protocol_log_commits(bytes(clock.errors)[hidden_from:]) >= 9, 15,
                 "a commit for each of the 9 rows drawn while hidden")
        # Shown again, it shows the time of now.
        compositor.message("command", "workspace hidden")
        window = self.window_of(clock)
        face = self.next_face(clock, window)
        now = time.gmtime()
        self.assertIn((seconds_of_day((now.tm_hour, now.tm_min, now.tm_sec)) - seconds_of_day(face)) % 86400,
                      range(3 + math.ceil(clock.lost_seconds)))
        self.session.press(window, "a")
        self.assertEqual(clock.wait_exit(), 0)
        self.assertGreaterEqual(protocol_log_commits(bytes(clock.errors)), 3)

    def test_without_a_compositor_or_display_it_gives_both_reasons_and_exits_with_one(self):
        with tempfile.TemporaryDirectory() as empty:
            cases = (
                ({}, b"no Wayland compositor: WAYLAND_DISPLAY is not set; cannot open display: DISPLAY is not set"),
                ({"WAYLAND_DISPLAY": "/nonexistent/wayland-9", "DISPLAY": ":9876"},
                 b"cannot connect to the Wayland compositor /nonexistent/wayland-9: No such file or directory; "
                 b"cannot open display :9876"),
                ({"WAYLAND_DISPLAY": "wayland-9", "XDG_RUNTIME_DIR": empty},
                 b"cannot connect to the Wayland compositor wayland-9: No such file or directory; "
                 b"cannot open display: DISPLAY is not set"),
            )
            for settings, reasons in cases:
                with self.subTest(settings=settings):
                    result = subprocess.run([BINARY], env=without_displays(**SANITIZER_ENV, **settings),
                                            stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stdout, b"")
                    self.assertEqual(result.stderr.split(b"\r\n"),
                                     [b"Window creation failed: " + reasons, NOT_IN_GRAPHICS_MODE, b""])

    def test_a_wayland_socket_naming_standard_output_is_ignored(self):
        # Taken as the compositor's socket, standard output would be closed; the name is connected to instead.
        clock = RunningClock(self.session.command(), self.session.env(WAYLAND_SOCKET="1"))
        self.addCleanup(clock.stop)
        window = self.window_of(clock)
        self.assertTrue(clock.wait_lines(3, self.session.start_seconds), bytes(clock.errors))
        self.session.press(window, "a")
        self.assertEqual(self.wait_exit(clock), 0)
        self.assert_whole_cycles(clock)
        self.assertEqual(bytes(clock.errors), b"")

    def test_out_of_descriptors_it_says_so_rather_than_blame_the_compositor(self):
        if sanitized(BINARY):
            # Their checks open descriptors themselves (a pipe to probe memory), and then report falsely.
            self.skipTest("a sanitizer's run time needs descriptors of its own")
        # Whichever step finds no descriptor left (the keymap the compositor sends, the
        # window thread's wake-up, the window's buffer) is named with that reason.
        failure = re.compile(rb"Window creation failed: [^;]+: Too many open files"
                             rb"(; cannot open display: DISPLAY is not set)?")
        for count in (4, 5):
            with self.subTest(descriptors=count):
                result = subprocess.run(["prlimit", "--nofile=%d" % count, "--", *self.session.command()],
                                        env=self.session.env(), stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=self.session.start_seconds)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                lines = result.stderr.split(b"\r\n")
                self.assertEqual(lines[1:], [NOT_IN_GRAPHICS_MODE, b""])
                self.assertTrue(failure.fullmatch(lines[0]), lines[0])

    def test_x11_is_used_where_the_compositor_cannot_be_reached(self):
        x_display = self.enterContext(VirtualDisplay(640, 480, window_manager=False)).name
        compositor = self.session.compositor
        for wayland, on_wayland in ((compositor.socket, True), ("/nonexistent/wayland-9", False)):
            with self.subTest(wayland=wayland):
                clock = RunningClock(self.session.command(),
                                     self.session.env(WAYLAND_DISPLAY=wayland, DISPLAY=x_display))
                self.addCleanup(clock.stop)
                self.assertTrue(clock.wait_lines(3), bytes(clock.errors))
                shown = [node for node in compositor.windows() if node.get("pid") == clock.process.pid]
                self.assertEqual(bool(shown), on_wayland)
                clock.stop()
                self.assertEqual(bytes(clock.errors), b"")


class WaylandCompositorTest(unittest.TestCase):
    """Runs that need a compositor of their own."""

    def test_losing_the_compositor_ends_it_with_one_line(self):
        with WaylandSession(BINARY, 640, 480) as session:
            clock = session.start()
            self.addCleanup(clock.stop)
            self.assertTrue(clock.wait_lines(3), bytes(clock.errors))
            session.compositor.sway.send_signal(signal.SIGKILL)
            session.compositor.sway.wait()
            self.assertEqual(clock.wait_exit(15), 1)
        self.assertEqual(bytes(clock.errors), b"binclock: the connection to the Wayland compositor was lost\r\n")

    def test_on_an_output_of_scale_2_each_pixel_is_a_whole_2x2_block(self):
        with WaylandSession(BINARY, 800, 600, scale=2) as session:
            # The protocol log shows the buffers: twice the window's size, at buffer scale 2.
            clock = RunningClock(session.command(), session.env((23, 59, 59), WAYLAND_DEBUG="client"))
            self.addCleanup(clock.stop)
            window = session.window_of(clock)
            # The drawing area is the window's size in the output's logical pixels.
            self.assertEqual(window["rect"], {"x": 0, "y": 0, "width": 400, "height": 300})
            shown = []

            def capture():
                shown[:] = [session.capture_scaled(window)]
                return shown[0]
            face, cycle = next_face(clock, capture, 2)
            self.assertEqual((shown[0].width, shown[0].height), (800, 600))
            # Each cycle moves the time on by one second, now and then by two.
            self.assertIn((seconds_of_day(face) - seconds_of_day((23, 59, 59))) % 86400,
                          range(cycle - 1, 2 * cycle - 1))
            session.press(window, "a")
            self.assertEqual(clock.wait_exit(), 0)
            log = protocol_log(bytes(clock.errors))
            self.assertIn(b".set_buffer_scale(2)", log)
            made = re.findall(rb"\.create_buffer\(new id wl_buffer@\d+, (\d+, \d+, \d+, \d+, \d+)\)", log)
            self.assertTrue(made)
            # Offset 0, 800 x 600 pixels of 3200 bytes a row, XRGB8888.
            self.assertEqual(set(made), {b"0, 800, 600, 3200, 1"})


class WaylandGroupCloseTest(unittest.TestCase):
    """Clocks tiled side by side and closed with one command: the compositor re-tiles the
    ones left as each goes, and may resize or rescale them as the close comes; every one
    ends with 0 and says nothing."""

    def test_every_clock_closed_together_ends_with_0_and_says_nothing(self):
        # A clock that answered a configure sent before it hid itself would be cut off by
        # sway ("wrong configure serial"), one of two clocks or most of twenty at a time.
        kill = "[workspace=__focused__] kill"
        cases = (("two side by side", 2, kill, 3), ("twelve side by side", 12, kill, 2),
                 ("made floating as they close", 4, "[workspace=__focused__] floating enable; " + kill, 2),
                 ("the output rescaled as they close", 4, "output * scale 2; " + kill, 2))
        for what, count, command, rounds in cases:
            with self.subTest(what), WaylandSession(BINARY, 1024, 768) as session:
                for _ in range(rounds):
                    clocks = [session.start() for _ in range(count)]
                    for clock in clocks:
                        self.addCleanup(clock.stop)
                    for clock in clocks:
                        session.window_of(clock)
                        self.assertTrue(clock.wait_lines(1, session.start_seconds), bytes(clock.errors))
                    session.compositor.message("command", command)
                    ends = [(clock.wait_exit(session.start_seconds), bytes(clock.errors)) for clock in clocks]
                    self.assertEqual(ends, [(0, b"")] * count)
                    session.compositor.message("command", "output * scale 1")


def committed_window_sizes(log):
    """The window geometry (width, height) in force at each commit of the toplevel's
    surface that shows a picture, from a client's protocol log (WAYLAND_DEBUG): the
    window's size with its title bar, in logical pixels."""
    text = protocol_log(log.decode(errors="replace"))
    made = re.search(r"get_xdg_surface\(new id (xdg_surface@\d+), (wl_surface@\d+)\)", text)
    if not made:
        raise AssertionError("no toplevel in the protocol log")
    xdg_surface, surface = made.groups()
    geometry, shown, sizes = None, False, []
    for line in text.splitlines():
        call = re.search(r"-> (\w+@\d+)\.(\w+)\((.*)\)$", line)
        if not call:
            continue
        target, name, arguments = call.groups()
        if target == xdg_surface and name == "set_window_geometry":
            geometry = tuple(int(value) for value in arguments.split(", ")[2:])
        elif target == surface and name == "attach":
            shown = arguments.startswith("wl_buffer@")
        elif target == surface and name == "commit" and shown:
            sizes.append(geometry)
    return sizes


class WaylandOutputBoundTest(unittest.TestCase):
    """Where the compositor leaves the window's size to it, the window takes the output's,
    title bar included, never more: cage's first configure is 0 x 0 and has the window
    draw its own title bar; weston maximises it at once below libdecor's."""

    def test_no_picture_is_committed_larger_than_the_output(self):
        for name in ("cage", "weston"):
            with self.subTest(name):
                if name == "cage":
                    output = (1280, 720)
                    # cage names its own display to the program.
                    env = program_env(without_displays(WAYLAND_DISPLAY="cage"), BINARY, WAYLAND_DEBUG="client")
                    with Cage([BINARY], env) as cage:
                        self.assertTrue(cage.clock.wait_lines(3, 30), bytes(cage.clock.errors))
                        cage.clock.stop()
                        log = bytes(cage.clock.errors)
                else:
                    output = (640, 400)
                    with HeadlessWeston(*output) as weston:
                        clock = RunningClock([BINARY], program_env(weston.env(), BINARY, WAYLAND_DEBUG="client"))
                        self.addCleanup(clock.stop)
                        self.assertTrue(clock.wait_lines(3, 30), bytes(clock.errors))
                        clock.stop()
                        log = bytes(clock.errors)
                sizes = committed_window_sizes(log)
                self.assertTrue(sizes, "no picture committed")
                self.assertEqual([size for size in sizes if size is None or size[0] > output[0]
                                  or size[1] > output[1]], [])
                # It fills the output, title bar included, once maximised.
                self.assertEqual(sizes[-1], output)


class WaylandScaleTest(unittest.TestCase):
    """Output scales other than 1 and 2, and a scale that changes while the clock runs."""

    def test_a_new_output_scale_takes_effect_while_it_runs(self):
        # 1026 x 768 is a whole number of blocks at both scales.
        with WaylandSession(BINARY, 1026, 768, scale=2) as session:
            clock = session.start()
            self.addCleanup(clock.stop)
            capture = lambda: session.capture(session.window_of(clock))  # noqa: E731
            next_face(clock, capture, 2)
            session.compositor.message("command", "output * scale 3")
            next_face(clock, capture, 3)
            self.assertEqual(session.window_of(clock)["rect"], {"x": 0, "y": 0, "width": 342, "height": 256})
            session.press(session.window_of(clock), "a")
            self.assertEqual(clock.wait_exit(), 0)
            self.assertEqual(bytes(clock.errors), b"")

    def test_a_buffer_that_cannot_be_made_ends_it_with_one_line(self):
        # A new scale needs new buffers; with no descriptor left for their memory the
        # window would freeze while the lines go on: it ends instead, as a lost compositor does.
        with WaylandSession(BINARY, 1024, 768) as session:
            clock = session.start()
            self.addCleanup(clock.stop)
            session.window_of(clock)
            self.assertTrue(clock.wait_lines(3), bytes(clock.errors))
            pid = clock.process.pid
            open_now = len(os.listdir("/proc/%d/fd" % pid))
            subprocess.run(["prlimit", "--pid", str(pid), "--nofile=%d:%d" % (open_now, open_now)], check=True)
            session.compositor.message("command", "output * scale 2")
            self.assertEqual(clock.wait_exit(15), 1)
        self.assertEqual(bytes(clock.errors),
                         b"binclock: cannot make a buffer for the Wayland window: Too many open files\r\n")

    def test_at_scale_3_the_buffer_is_the_window_s_size_times_3(self):
        # The window's size is the output's in whole logical pixels; its buffer is that times the
        # scale, at buffer scale 3, so the compositor has nothing to resample. Where the output's
        # pixels are no whole number of logical ones (1024 / 3), sway 1.7 resamples the whole
        # output, every window on it alike: only the buffer is checked there.
        for output, logical, read_back in (((1023, 768), (341, 256), True), ((1024, 768), (341, 256), False),
                                           ((800, 600), (266, 200), False)):
            with self.subTest(output=output), WaylandSession(BINARY, *output, scale=3) as session:
                clock = RunningClock(session.command(), session.env(WAYLAND_DEBUG="client"))
                self.addCleanup(clock.stop)
                window = session.window_of(clock)
                self.assertEqual(window["rect"], {"x": 0, "y": 0, "width": logical[0], "height": logical[1]})
                if read_back:
                    next_face(clock, lambda: session.capture(window), 3)
                else:
                    self.assertTrue(clock.wait_lines(3), bytes(clock.errors))
                session.press(window, "a")
                self.assertEqual(clock.wait_exit(), 0)
                log = protocol_log(bytes(clock.errors))
                self.assertEqual(set(re.findall(rb"\.set_buffer_scale\((\d+)\)", log)), {b"3"})
                made = re.findall(rb"\.create_buffer\(new id wl_buffer@\d+, 0, (\d+), (\d+),", log)
                self.assertEqual({(int(w), int(h)) for w, h in made}, {(3 * logical[0], 3 * logical[1])})


def title_and_close_button(test, image):
    """The title bar's height and the middle of its close button, after checking that the bar
    holds a title: light pixels across its middle, centred and as wide as a title of 24
    characters, apart from the buttons at its right end."""
    height, lighter = title_bar(image)
    test.assertIn(height, range(16, 65), "no title bar at the top")
    title = [(x, y) for x, y in lighter if x < image.width - 120]
    test.assertTrue(title, "the title bar has no title")
    left, right = min(x for x, _ in title), max(x for x, _ in title)
    test.assertGreater(right - left, 120, "the title is too short for %r" % TITLE_TEXT)
    test.assertLess(abs((left + right) / 2 - image.width / 2), 20, "the title is not centred")
    close = [(x, y) for x, y in lighter if x >= image.width - 32]
    test.assertTrue(close, "no close button at the bar's right end")
    return height, (sum(x for x, _ in close) // len(close), sum(y for _, y in close) // len(close))


TITLE_TEXT = "Graph window application"


class WaylandDecorationsTest(unittest.TestCase):
    """The window's title bar: the compositor's where it offers server-side decorations,
    else libdecor's plugin's around the content, whose picture is unchanged."""

    def test_where_the_compositor_decorates_it_asks_for_that_and_the_face_is_the_content(self):
        with DecoratedSway(800, 600) as compositor:
            clock = RunningClock([BINARY], program_env(compositor.env(WAYLAND_DEBUG="client"), BINARY))
            self.addCleanup(clock.stop)
            # The window may show before the decoration's mode is settled (under an
            # emulator, for several frames): sway's border is waited for.
            def bordered():
                shown = wait_for_window(compositor, clock)
                return shown if shown["border"] == "normal" else None
            window = wait_for(bordered, 15, "sway's title bar and border around the clock's window")
            self.assertGreater(window["deco_rect"]["height"], 0)
            next_face(clock, lambda: compositor.capture(content_rect(wait_for_window(compositor, clock))), 1)
            compositor.message("command", "[con_id=%d] kill" % window["id"])
            self.assertEqual(clock.wait_exit(), 0)
        # The window asks through xdg-decoration, leaving the mode to the compositor, whose
        # choice, 2, is server-side: sway then draws its own bar and border. The log is read
        # whole once the program has ended: standard error is read apart from the lines.
        log = protocol_log(bytes(clock.errors))
        self.assertRegex(log, rb"-> zxdg_decoration_manager_v1@\d+\.get_toplevel_decoration\(")
        self.assertRegex(log, rb"zxdg_toplevel_decoration_v1@\d+\.configure\(2\)")

    def test_where_it_does_not_the_title_bar_is_drawn_above_the_face_and_its_close_button_ends_it(self):
        # sway is told to leave the decorations to the client (as GNOME does for every window);
        # a virtual pointer gives the seat a pointer that sway's cursor commands move and press.
        with HeadlessSway(800, 600) as compositor, VirtualPointer(compositor.socket):
            clock = RunningClock([BINARY], program_env(compositor.env(), BINARY))
            self.addCleanup(clock.stop)
            window = wait_for_window(compositor, clock)
            compositor.message("command", "[con_id=%d] border csd" % window["id"])
            rect = wait_for_window(compositor, clock)["rect"]
            # The cursor is in the pictures grim takes: it rests in the bottom right corner, which
            # is left out of the picture read. (Hiding it would take the seat's pointer away.)
            corner = 40
            compositor.message("command", "seat - cursor set %d %d" % (rect["x"] + rect["width"] - corner // 2,
                                                                       rect["y"] + rect["height"] - corner // 2))

            # The program draws the bar once sway's word that the decorations are its own
            # reaches it, which may take some cycles: the bar is waited for first.
            wait_for(lambda: title_bar(compositor.capture(rect))[0], HUNG_SECONDS, "the title bar libdecor draws")
            shown = []

            def content(image):
                height, _ = title_and_close_button(self, image)
                shown[:] = [image]
                return cropped(image, 0, height, image.width - corner, image.height - height - corner)
            next_face(clock, lambda: compositor.capture(rect), 1, crop=content)
            # The bar as it was with the face the program was held at; let go, the program
            # may take a moment to answer what sway sent it meanwhile: the bar is waited for.
            height, (x, y) = title_and_close_button(self, shown[0])
            wait_for(lambda: title_bar(compositor.capture(rect))[0] == height, 15, "the title bar to show again")
            press_at(compositor, rect["x"] + x, rect["y"] + y)
            self.assertEqual(clock.wait_exit(), 0)
        self.assertEqual(bytes(clock.errors), b"")

    def test_under_weston_the_title_bar_is_drawn_above_the_face_as_it_would_be_without(self):
        with HeadlessWeston(640, 400) as compositor:
            clock = RunningClock([BINARY], program_env(compositor.env(), BINARY, (12, 34, 56)))
            self.addCleanup(clock.stop)
            self.assertTrue(clock.wait_lines(3, 15), bytes(clock.errors))

            def content(image):
                height, _ = title_and_close_button(self, image)
                return cropped(image, 0, height, image.width, image.height - height)
            face, cycle = next_face(clock, compositor.capture, 1, crop=content)
            # Each cycle moves the time on by one second, now and then by two.
            self.assertIn(seconds_of_day(face) - seconds_of_day((12, 34, 56)), range(cycle - 1, 2 * cycle - 1))
            clock.stop()
        self.assertEqual(bytes(clock.errors), b"")

    def test_without_a_plugin_it_runs_undecorated_and_says_so_once(self):
        with tempfile.TemporaryDirectory() as empty, WaylandSession(BINARY, 640, 480) as session:
            clock = session.start(LIBDECOR_PLUGIN_DIR=empty)
            self.addCleanup(clock.stop)
            window = session.window_of(clock)
            next_face(clock, lambda: session.capture(window), 1)
            session.press(window, "a")
            self.assertEqual(clock.wait_exit(), 0)
        self.assertEqual(bytes(clock.errors), b"binclock: libdecor found no plugin: where the Wayland compositor "
                                              b"draws no title bar, the window has none\r\n")


def content_rect(window):
    """Where a window's own pixels lie in sway's layout: its rect holds the border, too."""
    inner = window["window_rect"]
    return {"x": window["rect"]["x"] + inner["x"], "y": window["rect"]["y"] + inner["y"],
            "width": inner["width"], "height": inner["height"]}


def wait_for_window(compositor, clock):
    """The compositor's node of the clock's window, once it shows."""
    def found():
        if clock.process.poll() is not None:
            raise AssertionError("the program ended with %d: %r" % (clock.process.returncode, bytes(clock.errors)))
        mine = [node for node in compositor.windows() if node.get("pid") == clock.process.pid and node.get("visible")]
        return mine[0] if mine else None
    return wait_for(found, 15, "the clock's window")


if __name__ == "__main__":
    unittest.main(verbosity=2)
