"""GNOME's and KDE's window managers on X11 (mutter, kwin_x11), each on an
Xvfb of its own with a private session bus, framing the program's window as
those desktops do; their frames read back to find the close button.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time

from .bus import CompositorFailed, MessageBus
from .displays import VirtualDisplay, stop, wait_for, xwd_of
from .pictures import close_button, cropped, read_xwd
from .program import program_env
from .sessions import LinuxProgram, XSession

WINDOW_MANAGERS = {
    # --sm-disable: no session manager to register with.
    "mutter": ["mutter", "--x11", "--replace", "--sm-disable"],
    "kwin_x11": ["kwin_x11", "--replace"],
}


class DesktopDisplay(VirtualDisplay):
    """An Xvfb managed by `manager` (a key of WINDOW_MANAGERS). A manager that
    ends or never takes the screen is started again, twice, before the display
    is given up as failed (CompositorFailed)."""

    def __init__(self, manager, width=1024, height=768):
        super().__init__(width, height, window_manager=True)
        self.manager_name = manager
        self.directory = None
        self.bus = None
        self.log = None

    def _start_window_manager(self):
        self.directory = tempfile.mkdtemp(prefix="binclock-%s-" % self.manager_name)
        self.bus = MessageBus(self.directory, "session-bus").__enter__()
        failure = None
        for attempt in range(3):
            self.log = open(os.path.join(self.directory, "log-%d" % attempt), "wb")
            env = self.env(DBUS_SESSION_BUS_ADDRESS=self.bus.address, HOME=self.directory,
                           XDG_RUNTIME_DIR=self.directory, XDG_CONFIG_HOME=os.path.join(self.directory, "config"),
                           QT_QPA_PLATFORM="xcb", KDE_DEBUG="0", NO_AT_BRIDGE="1")
            self.manager = subprocess.Popen(WINDOW_MANAGERS[self.manager_name], env=env, cwd=self.directory,
                                            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
            try:
                def managing():
                    if self.manager.poll() is not None:
                        raise CompositorFailed("%s ended with %d" % (self.manager_name, self.manager.returncode))
                    return self.root_property("_NET_SUPPORTING_WM_CHECK")
                wait_for(managing, 60, "%s to take the screen" % self.manager_name)
                self._await_managed_windows()
                return
            except (AssertionError, CompositorFailed) as error:
                failure = error
                stop(self.manager)
                self.log.close()
        with open(self.log.name, "rb") as log:
            raise CompositorFailed("%s did not start three times: %s: %r" % (self.manager_name, failure,
                                                                             log.read()[-2000:]))

    def __enter__(self):
        try:
            return super().__enter__()
        except BaseException:
            self.__exit__(None, None, None)
            raise

    def __exit__(self, *exc):
        super().__exit__(*exc)
        if self.bus:
            self.bus.__exit__(*exc)
        if self.log:
            self.log.close()
        if self.directory:
            shutil.rmtree(self.directory, ignore_errors=True)

    def frame_of(self, window):
        """The window manager's frame around a window: its top-level ancestor."""
        while True:
            tree = subprocess.run(["xwininfo", "-children", "-id", str(window)], env=self.env(),
                                  stdout=subprocess.PIPE, text=True, timeout=20).stdout
            root = int(re.search(r"Root window id: (0x[0-9a-f]+)", tree).group(1), 16)
            parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", tree).group(1), 16)
            if parent == root:
                return window
            window = parent

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen."""
        info = subprocess.run(["xwininfo", "-id", str(window)], env=self.env(), stdout=subprocess.PIPE, text=True,
                              timeout=20).stdout
        fields = [int(re.search(r"%s:\s+(-?\d+)" % name, info).group(1))
                  for name in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
        return tuple(fields)


class X11DesktopSession(LinuxProgram, XSession):
    """The Linux program under mutter or kwin_x11 on an Xvfb: keys through
    XTest, pictures through xwd, closed by the frame's close button."""

    def __init__(self, program, manager, width=1024, height=768):
        LinuxProgram.__init__(self, program)
        self.display = DesktopDisplay(manager, width, height)
        # A compositing window manager on a software renderer maps slowly on a busy machine.
        self.start_seconds = 60

    def env(self, at=None, **extra):
        return program_env(self.display.env(), self.program, at, **extra)

    def frame_and_bar(self, window):
        """The frame's (x, y, width, height) and the rows of its title bar, the
        part of the frame above the window, as (top, bottom) in the frame."""
        frame = self.display.geometry(self.display.frame_of(window))
        inner = self.display.geometry(window)
        return frame, (0, inner[1] - frame[1])

    def close(self, window):
        frame, (top, bottom) = self.frame_and_bar(window)
        if bottom - top < 10:
            raise AssertionError("no title bar above the window: frame %r" % (frame,))
        # The screen as shown: a compositing window manager may draw the frame on the screen only.
        screen = read_xwd(xwd_of("root", self.display.name))
        x, y = close_button(cropped(screen, frame[0], frame[1] + top, frame[2], bottom - top))
        y += top
        self.display.xdotool("mousemove", "--sync", str(frame[0] + x), str(frame[1] + y))
        time.sleep(0.2)
        self.display.xdotool("click", "1")
