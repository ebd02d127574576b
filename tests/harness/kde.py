"""KDE Plasma's compositor on Wayland: KWin's virtual back end (one output of
a chosen size and scale, drawn with OpenGL in software, which its screenshot
effect needs), in a runtime directory of its own with a private session bus.
Pictures through org.kde.KWin.ScreenShot2 at the output's own resolution;
keys and the pointer through KWin's fake input protocol; scales changed with
kscreen-doctor; many windows closed at once by a script of KWin's own. KWin
checks who may use those; the tests are let through (KWIN_*_NO_PERMISSION_CHECKS).
"""

import os
import re
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest

from .bus import CALL_SECONDS, CompositorFailed, MessageBus
from .displays import HUNG_SECONDS, stop, wait_for, without_displays
from .pictures import Image, cropped
from .pointer import WaylandWire
from .program import program_env
from .sessions import LinuxProgram, Session

SCREENSHOT = ("org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2")
# The evdev codes of the keys the tests press.
KEY_CODES = {"a": 30, "q": 16, "Escape": 1, "space": 57}
BUTTON_LEFT = 0x110
# Every window KWin manages, in its scripts: Plasma 6 renamed the list.
WINDOWS = ("function windows() { return workspace.windowList ? workspace.windowList() "
           ": workspace.clientList(); }\n")
# QImage's formats, by the order of their bytes in memory on a little-endian machine.
BGRA_FORMATS = (4, 5, 6)  # RGB32, ARGB32, ARGB32_Premultiplied
RGBA_FORMATS = (16, 17, 18)  # RGBX8888, RGBA8888, RGBA8888_Premultiplied


def kwin_program(directory):
    """kwin_wayland, or where it cannot be run a copy of it: it carries a file
    capability that a container's bounding set may refuse (exec fails with
    "Operation not permitted"); the copy has none, and KWin runs without it."""
    path = shutil.which("kwin_wayland")
    if not path:
        raise AssertionError("kwin_wayland is not installed (scripts/install-packages.sh test)")
    try:
        subprocess.run([path, "--version"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        return path
    except PermissionError:
        copy = os.path.join(directory, "kwin_wayland")
        shutil.copyfile(path, copy)
        os.chmod(copy, 0o755)
        return copy


class FakeInput(WaylandWire):
    """KWin's fake input device: keys by evdev code, the pointer moved to a point
    of the layout and its buttons pressed."""

    def __enter__(self):
        bound = self._connect([("org_kde_kwin_fake_input", 4)], timeout=HUNG_SECONDS)
        self.device = bound["org_kde_kwin_fake_input"]
        # authenticate(application, reason): KWin lets it through without asking.
        self._send(self.device, 0, self._string("binclock tests") + self._string("keys and pointer"))
        self._roundtrip()
        return self

    def key(self, code):
        for state in (1, 0):  # keyboard_key(key, state)
            self._send(self.device, 10, struct.pack("<II", code, state))
        self._roundtrip()

    def click(self, x, y, button=BUTTON_LEFT):
        # pointer_motion_absolute(x, y) in fixed point, then button(button, state).
        self._send(self.device, 9, struct.pack("<ii", int(x * 256), int(y * 256)))
        self._roundtrip()
        for state in (1, 0):
            self._send(self.device, 2, struct.pack("<II", button, state))
        self._roundtrip()


class KWinWayland:
    """kwin_wayland --virtual with one output of width x height logical pixels
    at `scale` (its own pixels are that times the scale)."""

    def __init__(self, width=1024, height=768, scale=1):
        self.size = (width, height)
        self.scale = scale
        self.directory = None
        self.bus = None
        self.kwin = None
        self.log = None
        self.socket = None
        self.connection = None
        self.input = None
        self.counts_read = 0

    def __enter__(self):
        self.directory = tempfile.mkdtemp(prefix="binclock-kwin-")
        os.chmod(self.directory, 0o700)
        try:
            self.bus = MessageBus(self.directory, "session-bus").__enter__()
            self._start_kwin()
            self.connection = self.bus.connect()
            self.input = FakeInput(self.socket).__enter__()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start_kwin(self):
        """KWin, started again where it ends or hangs before it has started, twice,
        before it is given up as failed."""
        for attempt in range(3):
            try:
                return self._start_kwin_once(attempt)
            except (AssertionError, CompositorFailed) as failure:
                stop(self.kwin)
                self.log.close()
                if attempt == 2:
                    raise CompositorFailed("KWin did not start three times: %s" % failure) from None

    def _start_kwin_once(self, attempt):
        program = kwin_program(self.directory)
        env = self._base_env(KWIN_WAYLAND_NO_PERMISSION_CHECKS="1", KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1",
                             QT_LOGGING_RULES="kwin_scripting.debug=true")
        self.log = open(os.path.join(self.directory, "log-%d" % attempt), "wb")
        name = "wayland-kde-%d" % attempt
        self.kwin = subprocess.Popen(
            [program, "--virtual", "--width", str(self.size[0]), "--height", str(self.size[1]),
             "--scale", str(self.scale), "--socket", name, "--no-lockscreen", "--no-global-shortcuts",
             "--no-kactivities"],
            env=env, cwd=self.directory, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        self.socket = os.path.join(self.directory, name)

        probe = self.bus.connect()

        def started():
            # The screenshot's object comes with its effect, once KWin composites.
            self.check_running()
            if not (os.path.exists(self.socket) and probe.has_owner(SCREENSHOT[0])):
                return False
            self._skip_without_opengl(probe)
            parent, name = SCREENSHOT[1].rsplit("/", 1)
            xml, = probe.call(SCREENSHOT[0], parent, "org.freedesktop.DBus.Introspectable", "Introspect")
            return '<node name="%s"/>' % name in xml
        try:
            wait_for(started, HUNG_SECONDS, "KWin's socket and its screenshot interface")
        finally:
            probe.close()

    @staticmethod
    def _skip_without_opengl(probe):
        """KWin offers ScreenShot2 only when it composites with OpenGL: KWin 6
        without a GPU's render node composites with QPainter, and then no
        picture of the clock can be read here. That is the machine's, not the clock's."""
        try:
            kind, = probe.call("org.kde.KWin", "/Compositor", "org.freedesktop.DBus.Properties", "Get", "ss",
                               ("org.kde.kwin.Compositing", "compositingType"))
        except CompositorFailed:
            return  # not answered yet, or no such property: wait for the screenshot's object as before
        if kind == "qpainter":
            raise unittest.SkipTest("KWin composites with QPainter here, not OpenGL, and offers no screenshot")

    def _base_env(self, **extra):
        return without_displays(HOME=self.directory, XDG_RUNTIME_DIR=self.directory,
                                XDG_CONFIG_HOME=os.path.join(self.directory, "config"),
                                DBUS_SESSION_BUS_ADDRESS=self.bus.address, **extra)

    def check_running(self):
        if self.kwin.poll() is not None:
            with open(self.log.name, "rb") as log:
                raise CompositorFailed("KWin ended with %d: %r" % (self.kwin.returncode, log.read()[-2000:]))

    def __exit__(self, *exc):
        if self.input:
            self.input.__exit__(*exc)
        if self.connection:
            self.connection.close()
        stop(self.kwin)
        if self.bus:
            self.bus.__exit__(*exc)
        if self.log:
            self.log.close()
        shutil.rmtree(self.directory, ignore_errors=True)

    def env(self, **extra):
        return without_displays(WAYLAND_DISPLAY=self.socket, XDG_RUNTIME_DIR=self.directory, **extra)

    def capture_area(self, x, y, width, height):
        """A rectangle of the layout (logical pixels) at the output's own resolution."""
        GLib = self.connection.GLib
        options = {"include-cursor": GLib.Variant("b", False), "native-resolution": GLib.Variant("b", True)}
        return self._capture("CaptureArea", "iiuua{sv}h", [x, y, width, height, options, 0])

    def _capture(self, method, signature, arguments):
        """KWin writes the picture into a pipe while the call runs (a large one
        fills the pipe before the answer comes): it is read on a thread meanwhile."""
        deadline = time.monotonic() + HUNG_SECONDS
        while True:
            try:
                return self._capture_once(method, signature, arguments)
            except CompositorFailed as failure:
                # KWin cancels a picture when what it shows changes meanwhile, and
                # takes its screenshot object away for a moment as it changes scale.
                passing = "Cancelled" in str(failure) or "UnknownObject" in str(failure)
                if not passing or time.monotonic() > deadline:
                    raise
                time.sleep(0.2)

    def _capture_once(self, method, signature, arguments):
        self.check_running()
        read_end, write_end = os.pipe()
        data = bytearray()

        def read():
            with os.fdopen(read_end, "rb") as pipe:
                for chunk in iter(lambda: pipe.read(1 << 20), b""):
                    data.extend(chunk)
        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        try:
            results, = self.connection.call_with_fds(*SCREENSHOT, method, signature, arguments, [write_end])
        finally:
            os.close(write_end)
        reader.join(CALL_SECONDS)
        if reader.is_alive():
            raise CompositorFailed("KWin did not finish writing its screenshot")
        return image_of(results, bytes(data))

    def run_script(self, name, code):
        """Runs a script of KWin's own; what it prints goes to KWin's log."""
        path = os.path.join(self.directory, name + ".js")
        with open(path, "w") as script:
            script.write(code)
        scripting = ("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting")
        # The script of that name that ran before is let go only now: one let go
        # right after the start may be stopped before it has run.
        self.connection.call(*scripting, "unloadScript", "s", (name,))
        self.connection.call(*scripting, "loadScript", "ss", (path, name))
        self.connection.call(*scripting, "start")

    def window_count(self):
        """How many windows KWin manages, as a script of its own counts them."""
        self.run_script("binclock-count", WINDOWS + 'print("binclock windows: " + windows().length);\n')

        def counted():
            self.check_running()
            with open(self.log.name, "rb") as log:
                counts = re.findall(rb"binclock windows: (\d+)", log.read())
            return counts[-1] if len(counts) > self.counts_read else None
        count = int(wait_for(counted, HUNG_SECONDS, "KWin's script to count the windows"))
        self.counts_read += 1
        return count

    def close_all_windows(self):
        """Every window asked to close at once, by a script of KWin's own."""
        self.run_script("binclock-close-all",
                        WINDOWS + "windows().forEach(function (window) { window.closeWindow(); });\n")

    def logical_size(self):
        """The output's size in logical pixels, as kscreen-doctor lists it."""
        width, height = self._first_output(r"Geometry: \S+ (\d+)x(\d+)")
        return int(width), int(height)

    def output_name(self):
        name, = self._first_output(r"Output: \d+ (\S+)")
        return name

    def _first_output(self, pattern):
        """The groups of `pattern` in kscreen-doctor's listing of the first output, its colours taken out."""
        listing = subprocess.run(["kscreen-doctor", "-o"], env=self.tool_env(), stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True, timeout=HUNG_SECONDS).stdout
        found = re.search(pattern, re.sub(r"\x1b\[[0-9;]*m", "", listing))
        if not found:
            raise CompositorFailed("kscreen-doctor lists no output: %r" % listing)
        return found.groups()

    def tool_env(self):
        return self._base_env(WAYLAND_DISPLAY=self.socket, QT_QPA_PLATFORM="wayland")

    def set_scale(self, scale):
        """The output's scale, as the display settings set it."""
        subprocess.run(["kscreen-doctor", "output.%s.scale.%s" % (self.output_name(), scale)], env=self.tool_env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=HUNG_SECONDS, check=True)
        self.scale = scale


def image_of(results, data):
    """The picture ScreenShot2 wrote: raw rows of `stride` bytes in a QImage format."""
    width, height, stride, image_format = (results[key] for key in ("width", "height", "stride", "format"))
    if len(data) < stride * height:
        raise CompositorFailed("KWin wrote %d bytes of a %d x %d picture" % (len(data), width, height))
    if image_format in BGRA_FORMATS:
        offsets = (2, 1, 0)
    elif image_format in RGBA_FORMATS:
        offsets = (0, 1, 2)
    else:
        raise AssertionError("KWin's picture is in QImage format %d, which is not read here" % image_format)
    rows = []
    for y in range(height):
        line = data[y * stride:y * stride + 4 * width]
        rows.append(tuple(line[offset::4] for offset in offsets))
    return Image(width, height, rows)


class KdeSession(LinuxProgram, Session):
    """The Linux program under KWin on Wayland: keys and the close button
    pressed through fake input, the window read at the output's resolution."""

    def __init__(self, program, width=1024, height=768, scale=1):
        super().__init__(program)
        self.compositor = KWinWayland(width, height, scale)
        self.start_seconds = 60

    def enter_into(self, stack):
        stack.enter_context(self.compositor)

    def env(self, at=None, **extra):
        return program_env(self.compositor.env(), self.program, at, **extra)

    def press(self, *keys):
        for key in keys:
            self.compositor.input.key(KEY_CODES[key])

    def capture(self):
        """The maximised window's own picture as the output shows it, in the output's
        pixels: all of the output, less KWin's title bar above the window. (KWin's
        picture of the window alone is drawn anew, at a fractional scale from a
        position between pixels.) The clock draws nothing left of x 10, so below the
        bar the fifth column is black to the bottom."""
        width, height = self.compositor.logical_size()
        image = self.compositor.capture_area(0, 0, width, height)
        top = image.height
        while top > 0 and image.pixel(5, top - 1) == (0, 0, 0):
            top -= 1
        return cropped(image, 0, top, image.width, image.height - top)
