"""End-to-end tests of the real Linux program on Wayland, under a headless sway.

sway refuses to run as root, so under root the compositor runs as an
unprivileged user of its own with a runtime directory of its own; the clock,
grim (pictures), wtype (keys) and swaymsg reach it through the absolute paths
of its sockets. Times are set from outside with libfaketime, and every picture
is read back pixel by pixel.

    BINCLOCK  the program (default build/linux/binclock)
"""

import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clockface import TITLE, RunningClock, decode_face, seconds_of_day, wait_for  # noqa: E402
from xwd import Image  # noqa: E402

BINARY = os.path.abspath(os.environ.get("BINCLOCK", os.path.join(os.path.dirname(__file__), "..", "..", "build",
                                                                  "linux", "binclock")))
CYCLE = b"\r\n" * 3
NOT_IN_GRAPHICS_MODE = b"Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)"
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
# A sanitizer runtime must otherwise come first among the preloaded libraries.
SANITIZER_ENV = {"ASAN_OPTIONS": "verify_asan_link_order=0", "TZ": "UTC"}
COMPOSITOR_USER = "binclock-e2e"


def at_time(when):
    """Starts the program's clock at `when` today; the monotonic clock stays real."""
    return {"LD_PRELOAD": FAKETIME_LIBRARY, "FAKETIME": "@2026-12-15 " + when, "DONT_FAKE_MONOTONIC": "1"}


def compositor_user():
    """The user sway runs as: an unprivileged one made for it under root, else ourselves."""
    if os.geteuid() != 0:
        return None
    try:
        pwd.getpwnam(COMPOSITOR_USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", COMPOSITOR_USER], check=True)
    return COMPOSITOR_USER


def without_displays(**extra):
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK")}
    env.update(extra)
    return env


def read_ppm(data):
    """Parses a binary PPM of 8-bit channels, as grim writes it, into the
    rows of an Image: per row the red, green and blue bytes of its pixels."""
    fields = []
    position = 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    position += 1  # the one whitespace byte before the pixels
    if fields[0] != b"P6" or fields[3] != b"255":
        raise AssertionError("unexpected PPM header %r" % fields)
    width, height = int(fields[1]), int(fields[2])
    rows = []
    for y in range(height):
        line = data[position + 3 * width * y:position + 3 * width * (y + 1)]
        rows.append((line[0::3], line[1::3], line[2::3]))
    return width, height, rows


def whole_blocks(rows, scale):
    """True when every scale x scale block of the picture is of one colour."""
    for top in range(0, len(rows), scale):
        first = rows[top]
        if any(rows[top + step] != first for step in range(1, scale)):
            return False
        if any(channel[offset::scale] != channel[0::scale] for channel in first for offset in range(1, scale)):
            return False
    return True


def shrunk(width, height, rows, scale):
    """One pixel of each scale x scale block."""
    return width // scale, height // scale, [tuple(channel[0::scale] for channel in rows[y])
                                             for y in range(0, height, scale)]


def protocol_log_commits(log):
    """The commits in a client's protocol log (WAYLAND_DEBUG), after checking
    that each frame waits until the compositor asked for it, that a buffer is
    attached (so written) only once the compositor has let it go, and that
    after the first full picture no commit damages more than the face."""
    held = set()
    requested = awaited = None
    commits = damages = 0
    for line in log.decode().splitlines():
        call = re.search(r"(->)? (\w+)@(\d+)\.(\w+)\((.*)\)$", line)
        if not call:
            continue
        sent, kind, number, name, arguments = call.groups()
        if sent and name == "attach" and arguments.startswith("wl_buffer@"):
            buffer = arguments.split(",")[0]
            if buffer in held:
                raise AssertionError("a buffer the compositor holds was attached again: " + line)
            held.add(buffer)
        elif kind == "wl_buffer" and name in ("release", "destroy"):
            held.discard("wl_buffer@" + number)
        elif sent and name == "frame":
            if awaited is not None:
                raise AssertionError("a frame was committed before the compositor asked for it: " + line)
            requested = arguments.split()[-1]
        elif kind == "wl_callback" and name == "done" and "wl_callback@" + number == awaited:
            awaited = None
        elif sent and kind == "wl_surface" and name == "commit":
            awaited, requested = requested, None
            commits += 1
        elif sent and name == "damage_buffer":
            left, top, width, height = (int(value) for value in arguments.split(", "))
            if damages and not (left + width <= 181 and top + height <= 101):
                raise AssertionError("damage beyond the face: " + line)
            damages += 1
    return commits


class HeadlessSway:
    """A headless sway with one output, no bar and no borders, and a virtual
    keyboard that stays from start to end: with it the seat has a keyboard when
    a window opens, so each wtype's keys reach a client already listening."""

    def __init__(self, width=1024, height=768, scale=1):
        self.size = (width, height)
        self.scale = scale
        self.user = compositor_user()
        self.directory = None
        self.sway = None
        self.keyboard = None
        self.socket = None
        self.ipc = None

    def __enter__(self):
        self.directory = tempfile.mkdtemp(prefix="binclock-sway-")
        if self.user:
            entry = pwd.getpwnam(self.user)
            os.chown(self.directory, entry.pw_uid, entry.pw_gid)
        os.chmod(self.directory, 0o700)
        config = os.path.join(self.directory, "config")
        with open(config, "w") as text:
            text.write("output * resolution %dx%d scale %d\n" % (*self.size, self.scale))
            text.write("default_border none\ndefault_floating_border none\nxwayland disable\n")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.directory,
               "XDG_RUNTIME_DIR": self.directory, "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman"}
        self.log = open(os.path.join(self.directory, "log"), "wb")
        self.sway = subprocess.Popen(["sway", "-c", config], env=env, cwd=self.directory, user=self.user,
                                     group=self.user, extra_groups=[] if self.user else None,
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        try:
            self.socket = self._await_file(lambda name: name.startswith("wayland-") and not name.endswith(".lock"))
            self.ipc = self._await_file(lambda name: name.startswith("sway-ipc.") and name.endswith(".sock"))
            wait_for(lambda: any(output["active"] for output in self.message("get_outputs")), 10, "sway's output")
            self.keyboard = subprocess.Popen(["wtype", "-s", "3600000"], env=self.env(), stdin=subprocess.DEVNULL,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: any(device["type"] == "keyboard" for device in self.message("get_inputs")), 10,
                     "the virtual keyboard")
        except Exception:
            self.__exit__(None, None, None)
            raise
        return self

    def _await_file(self, wanted):
        def found():
            if self.sway.poll() is not None:
                with open(self.log.name, "rb") as log:
                    raise AssertionError("sway ended with %d: %r" % (self.sway.returncode, log.read()[-2000:]))
            names = [name for name in os.listdir(self.directory) if wanted(name)]
            return os.path.join(self.directory, names[0]) if names else None
        return wait_for(found, 15, "sway's sockets")

    def __exit__(self, *exc):
        for process in (self.keyboard, self.sway):
            if process and process.poll() is None:
                process.terminate()
                process.wait(10)
        self.log.close()
        shutil.rmtree(self.directory, ignore_errors=True)

    def env(self, **extra):
        # wtype reads its text argument in the locale's encoding.
        return without_displays(**dict({"WAYLAND_DISPLAY": self.socket, "SWAYSOCK": self.ipc, "LC_ALL": "C.UTF-8"},
                                       **extra))

    def message(self, kind, *command):
        result = subprocess.run(["swaymsg", "-r", "-t", kind, *command], env=self.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, timeout=20)
        return json.loads(result.stdout) if result.stdout.strip() else None

    def windows(self):
        def walk(node):
            if node.get("app_id") is not None or node.get("shell") is not None:
                yield node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                yield from walk(child)
        return list(walk(self.message("get_tree")))


class WaylandSession:
    """The program in a sway session: start it, find its window, press named
    keys, read its face back, close its window, stop it."""

    def __init__(self, compositor):
        self.compositor = compositor

    def start(self, when=None, stdout=subprocess.PIPE, **env):
        return RunningClock([BINARY], self.compositor.env(**SANITIZER_ENV, **(at_time(when) if when else {}), **env),
                            stdout=stdout)

    def window(self, clock, seconds=15):
        """The clock's window once it shows: the compositor's node for it."""
        def found():
            if clock.process.poll() is not None:
                raise AssertionError("the program ended with %d before its window showed: %r"
                                     % (clock.process.returncode, bytes(clock.errors)))
            mine = [node for node in self.compositor.windows()
                    if node.get("pid") == clock.process.pid and node.get("visible")]
            return mine[0] if mine else None
        return wait_for(found, seconds, "the clock's window")

    def press(self, *keys):
        """Named keys, one after another: a single character types it, "alt+x"
        holds Alt for x, any other name is a keysym (Insert, Shift_L, F10)."""
        for key in keys:
            if key.startswith("alt+"):
                arguments = ["-M", "alt", key[4:], "-m", "alt"]
            elif len(key) == 1:
                arguments = [key]
            else:
                arguments = ["-k", key]
            subprocess.run(["wtype", *arguments], env=self.compositor.env(), check=True, timeout=20)

    def capture(self, window):
        """The window's pixels at the output's scale: width, height and rows."""
        rect = window["rect"]
        data = subprocess.run(["grim", "-t", "ppm", "-g", "%d,%d %dx%d" % (rect["x"], rect["y"], rect["width"],
                                                                          rect["height"]), "-"],
                              env=self.compositor.env(), stdout=subprocess.PIPE, check=True, timeout=20).stdout
        return read_ppm(data)

    def capture_cycle(self, clock, window, cycle):
        """The picture a cycle drew, as capture gives it: after its last line the
        compositor takes it within a frame or two, and it stays about a second."""
        if not clock.wait_lines(3 * cycle):
            raise AssertionError("cycle %d never ended: %r" % (cycle, bytes(clock.errors)))
        time.sleep(0.1)
        picture = self.capture(window)
        if time.monotonic() - clock.line_times[3 * cycle - 1] > 0.9:
            raise AssertionError("read too late to be sure the picture is still cycle %d's" % cycle)
        return picture

    def face_of_cycle(self, clock, window, cycle):
        """The (hour, minute, second) the cycle's picture shows, read pixel by pixel."""
        return decode_face(Image(*self.capture_cycle(clock, window, cycle)))

    def close(self, window):
        self.compositor.message("command", "[con_id=%d] kill" % window["id"])

    @staticmethod
    def stop(clock):
        clock.stop()


class WaylandClockTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.compositor = HeadlessSway(1024, 768).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.compositor.__exit__(None, None, None)

    def setUp(self):
        self.session = WaylandSession(self.compositor)

    def start(self, when=None, **options):
        clock = self.session.start(when, **options)
        self.addCleanup(WaylandSession.stop, clock)
        return clock

    def assert_ends_cleanly(self, clock):
        self.assertEqual(clock.wait_exit(), 0)
        self.assertEqual(bytes(clock.output), CYCLE * (len(clock.output) // len(CYCLE)))
        self.assertEqual(bytes(clock.errors), b"")

    def test_maximised_window_shows_the_chosen_time_and_a_key_that_counts_ends_it(self):
        for when, key in (("09:05:03", "a"), ("00:00:00", "ж"), ("23:59:59", "Insert")):
            with self.subTest(when=when, key=key):
                clock = self.start(when)
                window = self.session.window(clock)
                self.assertEqual((window["name"], window["app_id"]), (TITLE, "binclock"))
                # No bar and no border: the maximised window covers the output from its origin.
                self.assertEqual(window["rect"], {"x": 0, "y": 0, "width": 1024, "height": 768})
                hour, minute, second = (int(part) for part in when.split(":"))
                self.assertEqual(self.session.face_of_cycle(clock, window, 1), (hour, minute, second))
                self.session.press(key)
                self.assert_ends_cleanly(clock)

    def test_faces_follow_the_clock(self):
        clock = self.start("23:59:58")
        window = self.session.window(clock)
        faces = [self.session.face_of_cycle(clock, window, cycle) for cycle in (1, 2, 3)]
        self.assertEqual(faces[0], (23, 59, 58))
        steps = [(seconds_of_day(b) - seconds_of_day(a)) % 86400 for a, b in zip(faces, faces[1:])]
        self.assertTrue(all(step in (1, 2) for step in steps), faces)
        self.session.press("Escape")
        self.assert_ends_cleanly(clock)

    def test_only_keys_that_count_end_it_after_their_pause(self):
        clock = self.start()
        self.session.window(clock)
        self.assertTrue(clock.wait_lines(3))
        self.session.press("Shift_L", "Control_L", "Alt_L", "Caps_Lock", "Caps_Lock", "F10", "F11", "F12", "alt+a")
        lines = len(clock.line_times)
        self.assertTrue(clock.wait_lines(lines + 6), "a key that should not count ended the clock")
        self.assertIsNone(clock.process.poll())

        # Pressed during a pause, the key ends the clock when that pause is over: no new picture.
        self.assertTrue(clock.wait_lines(len(clock.line_times) // 3 * 3 + 3))
        lines = len(clock.line_times)
        self.session.press("F1")
        self.assert_ends_cleanly(clock)
        self.assertIn(len(clock.line_times), (lines, lines + 3))

    def test_closing_the_window_ends_it_with_zero(self):
        clock = self.start()
        window = self.session.window(clock)
        self.assertTrue(clock.wait_lines(3))
        self.session.close(window)
        self.assert_ends_cleanly(clock)
        self.assertFalse([node for node in self.compositor.windows() if node.get("pid") == clock.process.pid])

    def test_frames_keep_the_compositor_s_pace_and_only_the_face_is_damaged(self):
        clock = self.start(WAYLAND_DEBUG="client")
        window = self.session.window(clock)
        self.assertTrue(clock.wait_lines(3), bytes(clock.errors))
        # On a workspace not shown the compositor asks for no frames: the clock
        # goes on drawing, but sends at most the one frame already asked for.
        self.compositor.message("command", "[con_id=%d] move container to workspace hidden" % window["id"])
        self.addCleanup(self.compositor.message, "command", "workspace 1")
        hidden_from = len(clock.errors)
        self.assertTrue(clock.wait_lines(len(clock.line_times) + 9))
        self.assertLessEqual(protocol_log_commits(bytes(clock.errors)[hidden_from:]), 1)
        # Shown again, it shows the time of now.
        self.compositor.message("command", "workspace hidden")
        window = self.session.window(clock)
        face = self.session.face_of_cycle(clock, window, len(clock.line_times) // 3 + 1)
        now = time.gmtime()
        self.assertIn((seconds_of_day((now.tm_hour, now.tm_min, now.tm_sec)) - seconds_of_day(face)) % 86400,
                      range(3))
        self.session.press("a")
        self.assertEqual(clock.wait_exit(), 0)
        self.assertGreaterEqual(protocol_log_commits(bytes(clock.errors)), 3)

    def test_unwritable_standard_output_ends_with_101(self):
        with open("/dev/full", "wb") as full:
            clock = self.start(stdout=full)
            self.assertEqual(clock.wait_exit(), 101)
        self.assertEqual(bytes(clock.errors), b"")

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

    def test_x11_is_used_where_the_compositor_cannot_be_reached(self):
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24",
                                   "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.addCleanup(lambda: (server.terminate(), server.wait(10)))
        with os.fdopen(read_end) as numbers:
            x_display = ":" + numbers.readline().strip()
        for wayland, on_wayland in ((self.compositor.socket, True), ("/nonexistent/wayland-9", False)):
            with self.subTest(wayland=wayland):
                clock = self.start(WAYLAND_DISPLAY=wayland, DISPLAY=x_display)
                self.assertTrue(clock.wait_lines(3), bytes(clock.errors))
                shown = [node for node in self.compositor.windows() if node.get("pid") == clock.process.pid]
                self.assertEqual(bool(shown), on_wayland)
                clock.stop()
                self.assertEqual(bytes(clock.errors), b"")


class WaylandCompositorTest(unittest.TestCase):
    """Runs that need a compositor of their own."""

    def test_losing_the_compositor_ends_it_with_one_line(self):
        with HeadlessSway(640, 480) as compositor:
            clock = WaylandSession(compositor).start()
            self.addCleanup(WaylandSession.stop, clock)
            self.assertTrue(clock.wait_lines(3), bytes(clock.errors))
            compositor.sway.send_signal(signal.SIGKILL)
            compositor.sway.wait()
            self.assertEqual(clock.wait_exit(15), 1)
        self.assertEqual(bytes(clock.errors), b"binclock: the connection to the Wayland compositor was lost\r\n")

    def test_on_an_output_of_scale_2_each_pixel_is_a_whole_2x2_block(self):
        with HeadlessSway(800, 600, scale=2) as compositor:
            session = WaylandSession(compositor)
            # The protocol log shows the buffers: twice the window's size, at buffer scale 2.
            clock = session.start("23:59:59", WAYLAND_DEBUG="client")
            self.addCleanup(WaylandSession.stop, clock)
            window = session.window(clock)
            # The drawing area is the window's size in the output's logical pixels.
            self.assertEqual(window["rect"], {"x": 0, "y": 0, "width": 400, "height": 300})
            width, height, rows = session.capture_cycle(clock, window, 1)
            self.assertEqual((width, height), (800, 600))
            self.assertTrue(whole_blocks(rows, 2), "a canvas pixel is not shown as a whole 2 x 2 block")
            self.assertEqual(decode_face(Image(*shrunk(width, height, rows, 2))), (23, 59, 59))
            session.press("a")
            self.assertEqual(clock.wait_exit(), 0)
            log = bytes(clock.errors)
            self.assertIn(b".set_buffer_scale(2)", log)
            made = re.findall(rb"\.create_buffer\(new id wl_buffer@\d+, (\d+, \d+, \d+, \d+, \d+)\)", log)
            self.assertTrue(made)
            # Offset 0, 800 x 600 pixels of 3200 bytes a row, XRGB8888.
            self.assertEqual(set(made), {b"0, 800, 600, 3200, 1"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
