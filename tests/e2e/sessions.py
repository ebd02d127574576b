"""The desktops the end-to-end contract runs a program in, one class each.

A session is entered once per test class and then starts the program as often
as the tests ask. What every session offers the contract:

    start(at=None, stdout=PIPE, fail_write=None)  the program, its local time
                                 starting at `at` (hour, minute, second); with
                                 fail_write=N the write of its N-th line end fails
    start_seconds                the bound of every wait for a start or an end
    window_of(clock)             its window, once shown
    title_of(window)             the window's title, as the desktop shows it
    is_maximised(window)         whether the desktop shows the window maximised
    press(window, *keys)         keys by X keysym name, modifiers joined with "+"
    close(window)                the window closed the way its desktop closes it
    capture(window)              the window's picture (clockface.Image)
    function_of(address)         the function of the program a reported address lies in
    emulated                     the program's code runs in an emulator: slow starts
    walks_callers                the error report's chain reaches the program's callers

Sessions here: the Linux program under Xvfb and the Windows program under Wine
under Xvfb. A Wayland session (a headless compositor, grim, wtype) fits the same
interface.
"""

import glob
import os
import re
import subprocess
import time

from clockface import RunningClock, VirtualDisplay, capture_window, find_window
import wine


def faketime_library():
    """libfaketime's preload library, wherever this system's package put it."""
    try:
        listed = subprocess.run(["dpkg", "-L", "libfaketime"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True).stdout.split()
    except OSError:
        listed = []
    for path in [path for path in listed if path.endswith("/libfaketime.so.1")] or glob.glob(
            "/usr/lib/*/faketime/libfaketime.so.1"):
        if os.path.exists(path):
            return path
    raise AssertionError("libfaketime is not installed (scripts/install-packages.sh test)")


def function_at(nm, program, address):
    """The function of the program's symbol table an address lies in: the last code
    symbol at or below it."""
    listing = subprocess.run([nm, "-C", "--defined-only", "-n", program], stdout=subprocess.PIPE, text=True,
                             check=True, timeout=60).stdout
    found = None
    for line in listing.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "Tt" and int(parts[0], 16) <= address:
            found = parts[2]
    return found


def fail_write_env(line):
    """Fails the write of the line-th line end through the preloaded library the tests build."""
    library = os.environ.get("FAIL_WRITE")
    if not library:
        raise AssertionError("FAIL_WRITE names no library: run the tests through ctest")
    return {"LD_PRELOAD": library, "BINCLOCK_FAIL_WRITE": str(line)}


class XSession:
    """A virtual X server with a window manager; keys through XTest, pictures through xwd."""

    start_seconds = 15
    emulated = False
    walks_callers = True

    def __enter__(self):
        self.display = VirtualDisplay(1024, 768, window_manager=True).__enter__()
        return self

    def __exit__(self, *exc):
        self.display.__exit__(*exc)

    def window_of(self, clock):
        return find_window(self.display, clock.process.pid, seconds=self.start_seconds, process=clock.process)

    def title_of(self, window):
        # Both the old and the newer property name it, alike.
        names = [self.display.window_property(window, name) for name in ("WM_NAME", "_NET_WM_NAME")]
        titles = [re.search(r'= "(.*)"$', name) for name in names]
        if not all(titles) or titles[0].group(1) != titles[1].group(1):
            raise AssertionError("the window's names disagree or are missing: %r" % names)
        return titles[0].group(1)

    def is_maximised(self, window):
        state = self.display.window_property(window, "_NET_WM_STATE")
        return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state

    def press(self, window, *keys):
        self.display.xdotool("windowfocus", "--sync", str(window))
        for key in keys:
            self.display.xdotool("key", key)

    def close(self, window):
        # The window manager turns Alt+F4 into a close request.
        self.press(window, "alt+F4")

    def capture(self, window):
        return capture_window(window, self.display.name)

    def start(self, at=None, stdout=subprocess.PIPE, fail_write=None):
        env = self.env(at)
        if fail_write:
            extra = fail_write_env(fail_write)
            env["LD_PRELOAD"] = ":".join(filter(None, [env.get("LD_PRELOAD"), extra.pop("LD_PRELOAD")]))
            env.update(extra)
        return RunningClock(self.command(), env, stdout=stdout)


class LinuxSession(XSession):
    """The Linux program under Xvfb. Its time comes from libfaketime; the monotonic
    clock stays real: faked, it makes timed waits hang."""

    # A sanitizer runtime must otherwise come first among the preloaded libraries.
    SANITIZER_ENV = {"ASAN_OPTIONS": "verify_asan_link_order=0", "TZ": "UTC"}

    def __init__(self, program):
        self.program = program
        self.faketime = faketime_library()

    def command(self):
        return [self.program]

    def env(self, at=None, **extra):
        env = self.display.env(**self.SANITIZER_ENV, **extra)
        if at:
            env.update(LD_PRELOAD=self.faketime, FAKETIME="@2026-12-15 %02d:%02d:%02d" % at,
                       DONT_FAKE_MONOTONIC="1")
        return env

    def function_of(self, address):
        # The program shows addresses relative to its start, as nm lists them.
        return function_at("nm", self.program, address)


def tz_showing(hour, minute, second):
    """A TZ value whose local time is hour:minute:second right now. POSIX offsets
    count west of Greenwich, so a zone ahead of UTC has a minus sign."""
    now = time.gmtime()
    ahead = (hour * 3600 + minute * 60 + second - (now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec)) % 86400
    if ahead > 43200:
        ahead -= 86400
    sign = "-" if ahead >= 0 else "+"
    ahead = abs(ahead)
    return "XXX%s%02d:%02d:%02d" % (sign, ahead // 3600, ahead // 60 % 60, ahead % 60)


class WineSession(XSession):
    """The Windows program under Wine under Xvfb, all starts in one prefix. Its time
    comes from a TZ offset, so it runs on from `at` from the moment of the start."""

    def __init__(self, program):
        self.program = program
        self.loader = wine.loader_for(program)
        self.emulated = wine.emulator_of(self.loader) is not None
        # Under an emulator one start of Wine and the program takes a minute or two.
        self.start_seconds = 400 if self.emulated else 90
        # A 64-bit Windows build keeps its frame pointer part-way into the frame, not at
        # the saved one, so the report's walk stops after the failing check there.
        self.walks_callers = wine.pe_machine(program) == wine.I386

    def __enter__(self):
        super().__enter__()
        try:
            self.prefix = wine.WinePrefix(self.loader, self.display.env()).__enter__()
        except BaseException:
            super().__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        self.prefix.__exit__(*exc)
        super().__exit__(*exc)

    def command(self):
        return [self.loader, self.program]

    def env(self, at=None, **extra):
        return self.prefix.env(TZ=tz_showing(*at) if at else "UTC", **extra)

    def function_of(self, address):
        # The 32-bit program shows absolute addresses; a 64-bit build shows them
        # relative to its image base.
        if wine.pe_machine(self.program) == wine.I386:
            return function_at("i686-w64-mingw32-nm", self.program, address)
        return function_at("x86_64-w64-mingw32-nm", self.program, address + wine.image_base(self.program))

