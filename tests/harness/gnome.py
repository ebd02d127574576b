"""GNOME's compositor on Wayland: gnome-shell headless with one virtual
monitor, in a runtime directory of its own with a private session bus and a
private system bus (it will not start without one). Pictures through
org.gnome.Shell.Screenshot, which answers only a caller owning the name of
GNOME's screenshot tool; keys and the pointer through mutter's remote
desktop; monitors and their scales through mutter's display configuration.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time

from .bus import CompositorFailed, MessageBus
from .displays import HUNG_SECONDS, stop, wait_for, without_displays
from .pictures import close_button, read_png
from .program import program_env
from .sessions import LinuxProgram, Session

SHELL = ("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell")
SCREENSHOT = ("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot")
REMOTE_DESKTOP = ("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                  "org.gnome.Mutter.RemoteDesktop")
DISPLAY_CONFIG = ("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                  "org.gnome.Mutter.DisplayConfig")
KEYSYMS = {"a": 0x61, "q": 0x71, "Escape": 0xff1b, "Shift_L": 0xffe1}
BUTTON_LEFT = 0x110


class GnomeShell:
    """gnome-shell --headless --wayland with a virtual monitor of width x height pixels at `scale`."""

    def __init__(self, width=1024, height=768, scale=1):
        self.size = (width, height)
        self.scale = scale
        self.directory = None
        self.buses = []
        self.shell = None
        self.log = None
        self.socket = None
        self.connection = None
        self.remote = None

    def __enter__(self):
        self.directory = tempfile.mkdtemp(prefix="binclock-gnome-")
        os.chmod(self.directory, 0o700)
        try:
            self.session_bus = MessageBus(self.directory, "session-bus").__enter__()
            self.buses.append(self.session_bus)
            self.system_bus = MessageBus(self.directory, "system-bus").__enter__()
            self.buses.append(self.system_bus)
            self._start_shell()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start_shell(self):
        """gnome-shell with the tests' connection, its remote desktop, its scale and
        its overview left, started again where it ends or hangs before all that is
        done (it now and then does on a busy machine), twice, before it is given up
        as failed."""
        for attempt in range(3):
            try:
                self._start_shell_once(attempt)
                self.connection = self.session_bus.connect()
                # The screenshot interface answers GNOME's screenshot tool alone.
                self.connection.own("org.gnome.Screenshot")
                self._start_remote_desktop()
                if self.scale != 1:
                    self.set_scale(self.scale)
                self.leave_overview()
                return
            except (AssertionError, CompositorFailed) as failure:
                if self.connection:
                    self.connection.close()
                    self.connection = None
                self.remote = None
                self._stop_shell()
                self.log.close()
                if attempt == 2:
                    raise CompositorFailed("gnome-shell did not start three times: %s" % failure) from None

    def _start_shell_once(self, attempt):
        # Its settings from a file of its own: no notices shown over the windows (the
        # one at every start, that the screen does not lock, would cover the face).
        settings = os.path.join(self.directory, "config", "glib-2.0", "settings")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "keyfile"), "w") as keyfile:
            keyfile.write("[org/gnome/desktop/notifications]\nshow-banners=false\n")
        env = self._base_env(DBUS_SYSTEM_BUS_ADDRESS=self.system_bus.address, XDG_SESSION_TYPE="wayland",
                             GSETTINGS_BACKEND="keyfile", NO_AT_BRIDGE="1")
        self.log = open(os.path.join(self.directory, "log-%d" % attempt), "wb")
        self.socket = os.path.join(self.directory, "wayland-gnome-%d" % attempt)
        self.shell = subprocess.Popen(
            ["gnome-shell", "--headless", "--wayland", "--no-x11", "--wayland-display", os.path.basename(self.socket),
             "--virtual-monitor", "%dx%d" % self.size],
            env=env, cwd=self.directory, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
            start_new_session=True)
        probe = self.session_bus.connect()

        def started():
            self.check_running()
            return (os.path.exists(self.socket) and probe.has_owner(SCREENSHOT[0])
                    and probe.has_owner(REMOTE_DESKTOP[0]) and probe.has_owner(DISPLAY_CONFIG[0]))
        try:
            wait_for(started, HUNG_SECONDS, "gnome-shell's socket and interfaces")
        finally:
            probe.close()

    def _base_env(self, **extra):
        return without_displays(HOME=self.directory, XDG_RUNTIME_DIR=self.directory,
                                XDG_CONFIG_HOME=os.path.join(self.directory, "config"),
                                DBUS_SESSION_BUS_ADDRESS=self.session_bus.address, **extra)

    def _start_remote_desktop(self):
        path, = self.connection.call(*REMOTE_DESKTOP, "CreateSession")
        self.remote = (REMOTE_DESKTOP[0], path, "org.gnome.Mutter.RemoteDesktop.Session")
        self.connection.call(*self.remote, "Start")
        # The session's first key only makes its virtual keyboard.
        self.key("Shift_L")

    def _stop_shell(self):
        """gnome-shell ended, and whatever it started with it: once a copy of it was
        seen to outlive it."""
        if self.shell:
            stop(self.shell)
            try:
                os.killpg(self.shell.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def check_running(self):
        if self.shell.poll() is not None:
            with open(self.log.name, "rb") as log:
                raise CompositorFailed("gnome-shell ended with %d: %r" % (self.shell.returncode, log.read()[-2000:]))

    def __exit__(self, *exc):
        if self.connection:
            if self.remote:
                try:
                    self.connection.call(*self.remote, "Stop", seconds=10)
                except CompositorFailed:
                    pass
            self.connection.close()
        self._stop_shell()
        for bus in reversed(self.buses):
            bus.__exit__(*exc)
        if self.log:
            self.log.close()
        shutil.rmtree(self.directory, ignore_errors=True)

    def env(self, **extra):
        return without_displays(WAYLAND_DISPLAY=self.socket, XDG_RUNTIME_DIR=self.directory, **extra)

    def key(self, name):
        self.check_running()
        for pressed in (True, False):
            self.connection.call(*self.remote, "NotifyKeyboardKeysym", "ub", (KEYSYMS[name], pressed))

    def overview_active(self):
        active, = self.connection.call(SHELL[0], SHELL[1], "org.freedesktop.DBus.Properties", "Get", "ss",
                                       (SHELL[2], "OverviewActive"))
        return active

    def leave_overview(self):
        """gnome-shell opens its overview once it has started; it is left as soon as it shows."""
        wait_for(self.overview_active, HUNG_SECONDS, "gnome-shell's overview at its start")
        GLib = self.connection.GLib
        self.connection.call(SHELL[0], SHELL[1], "org.freedesktop.DBus.Properties", "Set", "ssv",
                             (SHELL[2], "OverviewActive", GLib.Variant("b", False)))
        wait_for(lambda: not self.overview_active(), HUNG_SECONDS, "gnome-shell to leave its overview")

    def click(self, x, y):
        """The pointer moved to x, y of the stage and its left button pressed there.
        Without a screen cast to name the stream, the remote desktop moves the pointer
        only by steps: first into the bottom right corner (the top left one opens the
        overview), then back to the point."""
        self.check_running()
        width, height = self.logical_size()
        # Then a step off and back, as a hand does: a button may take a press only
        # under a pointer that has moved over it.
        for dx, dy in ((100000, 100000), (x - (width - 1) - 2, y - (height - 1)), (2, 0)):
            self.connection.call(*self.remote, "NotifyPointerMotionRelative", "dd", (dx, dy))
            time.sleep(0.1)
        time.sleep(0.2)
        for pressed in (True, False):
            self.connection.call(*self.remote, "NotifyPointerButton", "ib", (BUTTON_LEFT, pressed))

    def logical_size(self):
        return self.size[0] // self.scale, self.size[1] // self.scale

    def capture_area(self, x, y, width, height):
        """A rectangle of the stage (logical pixels) in the monitor's pixels, through the shell's screenshot."""
        self.check_running()
        path = os.path.join(self.directory, "area.png")
        for attempt in range(3):
            success, written = self.connection.call(*SCREENSHOT, "ScreenshotArea", "iiiibs",
                                                    (x, y, width, height, False, path))
            if success:
                break
            self.check_running()
        else:
            raise CompositorFailed("gnome-shell took no screenshot of %r, three times" % ((x, y, width, height),))
        with open(written, "rb") as picture:
            data = picture.read()
        os.unlink(written)
        return read_png(data)

    def set_scale(self, scale):
        """The monitor's scale, as GNOME's display settings set it."""
        serial, monitors, logical_monitors, _ = self.connection.call(*DISPLAY_CONFIG, "GetCurrentState")
        connector = monitors[0][0][0]
        mode = [mode for mode in monitors[0][1] if mode[6].get("is-current")][0][0]
        config = [(0, 0, float(scale), 0, True, [(connector, mode, {})])]
        self.connection.call(*DISPLAY_CONFIG, "ApplyMonitorsConfig", "uua(iiduba(ssa{sv}))a{sv}",
                             (serial, 1, config, {}))
        self.scale = scale


class GnomeSession(LinuxProgram, Session):
    """The Linux program under gnome-shell on Wayland, drawing libdecor's title
    bar above its face. Its window is maximised below the shell's top bar."""

    def __init__(self, program, width=1024, height=768, scale=1):
        super().__init__(program)
        self.compositor = GnomeShell(width, height, scale)
        self.start_seconds = 60

    def enter_into(self, stack):
        stack.enter_context(self.compositor)

    def env(self, at=None, **extra):
        return program_env(self.compositor.env(), self.program, at, **extra)

    def content_top(self):
        """The first row of the window's own picture, in the stage's (logical)
        pixels: the clock draws nothing left of x 10, so below the title bar the
        fifth column is black to the bottom. None where no bar is above it yet."""
        column = self.compositor.capture_area(0, 0, 8, self.compositor.logical_size()[1])
        top = column.height
        while top > 0 and column.pixel(5, top - 1) == (0, 0, 0):
            top -= 1
        return top // self.compositor.scale if 0 < top < column.height else None

    def title_bar(self, top):
        """The rows of libdecor's title bar above the window's content at `top`:
        (first, after the last), in logical pixels."""
        scale = self.compositor.scale
        column = self.compositor.capture_area(0, 0, 8, top)
        colour = column.pixel(5, column.height - 1)
        first = column.height
        while first > 0 and column.pixel(5, first - 1) == colour:
            first -= 1
        return first // scale, top

    def capture(self, top):
        """The top left of the window's picture from its row `top`, as large as
        the face and a margin (the rest is read in vain, and slowly), in the
        monitor's pixels."""
        width, height = self.compositor.logical_size()
        return self.compositor.capture_area(0, top, min(240, width), min(130, height - top))

    def close_button(self, top):
        """Where the title bar's close button is, on the stage."""
        first, last = self.title_bar(top)
        bar = self.compositor.capture_area(0, first, self.compositor.logical_size()[0], last - first)
        x, y = close_button(bar)
        return x / self.compositor.scale, first + y / self.compositor.scale
