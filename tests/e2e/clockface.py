"""Reads the clock's window back from a real X server and checks it pixel by pixel.

Shared by the end-to-end tests of both programs and by the benchmarks:
a virtual X server with an optional window manager, the running clock with
its standard output watched line by line, XWD captures, and the clock face
decoded from them.
"""

import os
import re
import subprocess
import threading
import time

from xwd import read_xwd

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TITLE = "Graph window application"

SQUARE = (252, 252, 252)
GLYPH = (255, 255, 255)
BLACK = (0, 0, 0)
ROW_TOPS = (20, 50, 80)


def square_left(column):
    return 25 * column + 10


# --- the font, read from the program's own source so both agree on every glyph ---

def load_font():
    path = os.path.join(ROOT, "src", "platform", "graphics", "font8x8.cpp")
    with open(path, encoding="utf-8") as source:
        rows = [int(bits, 2) for bits in re.findall(r"0b([01]{8})", source.read())]
    if len(rows) != 256 * 8:
        raise AssertionError("font source holds %d rows, not 2048" % len(rows))
    return [rows[i * 8:(i + 1) * 8] for i in range(256)]


FONT = load_font()


# --- XWD images ---

def capture_window(window, display):
    data = subprocess.run(["xwd", "-silent", "-id", str(window)], env=dict(os.environ, DISPLAY=display),
                          stdout=subprocess.PIPE, check=True, timeout=20).stdout
    return read_xwd(data)


# --- the clock face ---

def _read_square(image, column, top):
    left = square_left(column)
    filled = outline = empty = True
    for y in range(top, top + 21):
        for x in range(left, left + 21):
            pixel = image.pixel(x, y)
            border = y in (top, top + 20) or x in (left, left + 20)
            filled = filled and pixel == SQUARE
            empty = empty and pixel == BLACK
            outline = outline and pixel == (SQUARE if border else BLACK)
    return "1" if filled else "0" if outline else " " if empty else "?"


def _read_cell(image, cell_x, cell_y):
    for code in range(32, 127):
        glyph = FONT[code]
        if all(image.pixel(cell_x + column, cell_y + row) == (GLYPH if glyph[row] & (0x80 >> column) else BLACK)
               for row in range(8) for column in range(8)):
            return chr(code)
    return "?"


def _rest_is_black(image):
    """Everything but the text cells and the squares is black."""
    for y in range(image.height):
        if 10 <= y <= 17:
            if not (image.row_is_black(y, 0, 10) and image.row_is_black(y, 74)):
                return False
        elif any(top <= y <= top + 20 for top in ROW_TOPS):
            spans = [(0, square_left(1))] + [(square_left(c) + 21, square_left(c + 1)) for c in range(1, 6)]
            spans.append((square_left(6) + 21, image.width))
            if not all(image.row_is_black(y, start, end) for start, end in spans):
                return False
        elif not image.row_is_black(y):
            return False
    return True


def read_face(image):
    """The face as drawn: text, three rows of '1', '0', ' ' or '?', and whether the rest is black."""
    if image.width < 181 or image.height < 101:
        raise AssertionError("window of %dx%d is too small for the face" % (image.width, image.height))
    text = "".join(_read_cell(image, 10 + 8 * i, 10) for i in range(8))
    rows = ["".join(_read_square(image, column, top) for column in range(1, 7)) for top in ROW_TOPS]
    return text, rows, _rest_is_black(image)


def seconds_of_day(time_of_day):
    hour, minute, second = time_of_day
    return hour * 3600 + minute * 60 + second


def expected_face(hour, minute, second):
    return ("%02d:%02d:%02d" % (hour, minute, second),
            [" " + format(hour, "05b"), format(minute, "06b"), format(second, "06b")], True)


def decode_face(image):
    """The (hour, minute, second) a correct face shows; AssertionError naming what is wrong otherwise."""
    text, rows, rest_black = read_face(image)
    match = re.fullmatch(r"(\d\d):(\d\d):(\d\d)", text)
    if not match:
        raise AssertionError("text cells read %r; rows %r" % (text, rows))
    hour, minute, second = (int(part) for part in match.groups())
    if hour > 23 or minute > 59 or second > 59:
        raise AssertionError("text %r is no time of day" % text)
    expected = expected_face(hour, minute, second)
    if (text, rows, rest_black) != expected:
        raise AssertionError("face %r does not match %r" % ((text, rows, rest_black), expected))
    return hour, minute, second


# --- a virtual X server ---

class VirtualDisplay:
    """Xvfb on a free display number, with openbox as window manager if asked."""

    def __init__(self, width=1024, height=768, window_manager=True):
        self.size = (width, height)
        self.window_manager = window_manager
        self.server = None
        self.manager = None
        self.name = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            # -noreset: like a desktop's server, it does not start over each time its last client leaves.
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % self.size, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        if self.window_manager:
            self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: self.root_property("_NET_SUPPORTING_WM_CHECK"), 10, "openbox to start")
            self._await_managed_windows()
        return self

    def _await_managed_windows(self):
        """openbox announces itself before it handles map requests, and drops one
        that comes in between: that window stays unmapped for good. So probe
        windows are opened, each given a moment, until one shows."""
        deadline = time.monotonic() + 20
        while True:
            probe = subprocess.Popen(["xlogo"], env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for(lambda: self.xdotool("search", "--onlyvisible", "--class", "xlogo"), 2,
                         "openbox to show a window")
                return
            except AssertionError:
                if time.monotonic() > deadline:
                    raise
            finally:
                probe.terminate()
                probe.wait(10)

    def __exit__(self, *exc):
        for process in (self.manager, self.server):
            if process and process.poll() is None:
                process.terminate()
                process.wait(10)

    def env(self, **extra):
        # An X session: in a Wayland one the program would open its window there instead.
        env = {key: value for key, value in os.environ.items() if key != "WAYLAND_DISPLAY"}
        return dict(env, DISPLAY=self.name, **extra)

    def root_property(self, name):
        result = subprocess.run(["xprop", "-root", name], env=self.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        return "not found" not in result.stdout and "no such atom" not in result.stdout and result.stdout.strip()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env(), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, timeout=20).stdout.strip()

    def window_property(self, window, name):
        return subprocess.run(["xprop", "-id", str(window), name], env=self.env(), stdout=subprocess.PIPE,
                              text=True, timeout=20).stdout.strip()


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


# --- the running clock ---

class RunningClock:
    """The program with its standard output read on a thread, each CR LF time-stamped."""

    def __init__(self, command, env, stdout=subprocess.PIPE):
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                                        stderr=subprocess.PIPE)
        self.output = bytearray()
        self.line_times = []
        self._changed = threading.Condition()
        self._readers = []
        if stdout == subprocess.PIPE:
            self._readers.append(threading.Thread(target=self._read_output, daemon=True))
        self.errors = bytearray()
        self._readers.append(threading.Thread(target=self._read_errors, daemon=True))
        for reader in self._readers:
            reader.start()

    def _read_output(self):
        while True:
            chunk = os.read(self.process.stdout.fileno(), 4096)
            with self._changed:
                if not chunk:
                    self._changed.notify_all()
                    return
                now = time.monotonic()
                for byte in chunk:
                    self.output.append(byte)
                    if self.output.endswith(b"\r\n"):
                        self.line_times.append(now)
                self._changed.notify_all()

    def _read_errors(self):
        for chunk in iter(lambda: self.process.stderr.read1(4096), b""):
            self.errors.extend(chunk)

    def wait_lines(self, count, seconds=15):
        """Waits until `count` line ends have arrived; False if the program ended or time ran out."""
        deadline = time.monotonic() + seconds
        with self._changed:
            while len(self.line_times) < count:
                left = deadline - time.monotonic()
                if left <= 0 or (self.process.poll() is not None and not self._readers[0].is_alive()):
                    return False
                self._changed.wait(min(left, 0.1))
        return True

    def wait_exit(self, seconds=15):
        code = self.process.wait(seconds)
        for reader in self._readers:
            reader.join(5)
        for stream in (self.process.stdout, self.process.stderr):
            if stream:
                stream.close()
        return code

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.wait_exit()


def find_window(display, pid=None, seconds=15, process=None):
    """The clock's visible top-level window, by its title and, if given, its _NET_WM_PID."""
    query = ["search", "--all", "--onlyvisible"] + (["--pid", str(pid)] if pid else []) + ["--name", "^%s$" % TITLE]

    def found():
        if process is not None and process.poll() is not None:
            raise AssertionError("the program ended with %d before its window was found" % process.returncode)
        return display.xdotool(*query).split("\n")[0]
    return int(wait_for(found, seconds, "the clock's window"))
