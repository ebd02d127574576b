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
    capture(window)              the window's picture (pictures.Image)
    function_of(address)         the function of the program a reported address lies in
    emulated                     the program's code runs in an emulator: slow starts
    walks_callers                the error report's chain reaches the program's callers

Sessions here: the Linux program under Xvfb, the Linux program under a headless
Wayland compositor (sway, with grim for pictures and wtype for keys), and the
Windows program under Wine under Xvfb.
"""

import contextlib
import os
import re
import subprocess
import time

from . import wine
from .binaries import I386, function_at, image_base, is_foreign, nm_for, pe_machine
from .displays import HeadlessSway, VirtualDisplay, capture_window, find_window, wait_for
from .program import RunningClock, fail_write_env, program_env


class Session:
    """Starting the program, alike in every session, and entering and leaving
    what the session stands on (enter_into)."""

    start_seconds = 15
    emulated = False
    walks_callers = True

    def __enter__(self):
        with contextlib.ExitStack() as stack:
            self.enter_into(stack)
            self._resources = stack.pop_all()
        return self

    def __exit__(self, *exc):
        return self._resources.__exit__(*exc)

    def start(self, at=None, stdout=subprocess.PIPE, fail_write=None, **extra_env):
        env = self.env(at, **extra_env)
        if fail_write:
            extra = fail_write_env(fail_write)
            env["LD_PRELOAD"] = ":".join(filter(None, [env.get("LD_PRELOAD"), extra.pop("LD_PRELOAD")]))
            env.update(extra)
        return RunningClock(self.command(), env, stdout=stdout)


class XSession(Session):
    """A virtual X server, with a window manager unless asked otherwise; keys
    through XTest, pictures through xwd."""

    def __init__(self, width=1024, height=768, depth=24, window_manager=True):
        self.display = VirtualDisplay(width, height, window_manager, depth)

    def enter_into(self, stack):
        stack.enter_context(self.display)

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


class LinuxProgram:
    """The Linux program, in whichever session. Its time comes from libfaketime,
    or where that cannot move the clock (a 32-bit program's 64-bit time), from
    the tests' own preload or a time zone (program.py).
    An ARM program runs under qemu's user emulation: the contract's lean set
    runs, with more time for starts and ends, which keeps the test command
    within its time."""

    def __init__(self, program):
        self.program = program
        if is_foreign(program):
            self.emulated = True
            self.start_seconds = 60

    def command(self):
        return [self.program]

    def function_of(self, address):
        # The program shows addresses relative to its start, as nm lists them.
        return function_at(nm_for(self.program), self.program, address)


class LinuxSession(LinuxProgram, XSession):
    """The Linux program under Xvfb."""

    def __init__(self, program, width=1024, height=768, depth=24, window_manager=True):
        LinuxProgram.__init__(self, program)
        XSession.__init__(self, width, height, depth, window_manager)

    def env(self, at=None, **extra):
        return program_env(self.display.env(), self.program, at, **extra)


class WaylandSession(LinuxProgram, Session):
    """The Linux program under a headless sway: keys through wtype, pictures
    through grim, the window closed by the compositor."""

    # wtype's names of the modifiers the contract's key names use.
    MODIFIERS = {"shift": "shift", "ctrl": "ctrl", "alt": "alt"}
    MODIFIER_KEYS = {"shift": "Shift_L", "ctrl": "Control_L", "alt": "Alt_L"}

    def __init__(self, program, width=1024, height=768, scale=1):
        super().__init__(program)
        self.compositor = HeadlessSway(width, height, scale)

    def enter_into(self, stack):
        stack.enter_context(self.compositor)

    def env(self, at=None, **extra):
        return program_env(self.compositor.env(), self.program, at, **extra)

    def window_of(self, clock):
        """The compositor's node of the clock's window, once it shows."""
        def found():
            if clock.process.poll() is not None:
                raise AssertionError("the program ended with %d before its window showed: %r"
                                     % (clock.process.returncode, bytes(clock.errors)))
            mine = [node for node in self.compositor.windows()
                    if node.get("pid") == clock.process.pid and node.get("visible")]
            return mine[0] if mine else None
        return wait_for(found, self.start_seconds, "the clock's window")

    def title_of(self, window):
        return window["name"]

    def is_maximised(self, window):
        # A maximised window covers its output; without bar and borders, from its origin.
        output = [output for output in self.compositor.message("get_outputs") if output["active"]][0]
        return window["rect"] == output["rect"]

    def press(self, window, *keys):
        """Keys as the contract names them: X keysym names, modifiers joined with
        "+"; a single character that is no keysym name is typed as text."""
        for key in keys:
            *modifiers, name = key.split("+")
            name = self.MODIFIER_KEYS.get(name, name)
            arguments = ["-k", name] if name.isascii() else [name]
            for modifier in modifiers:
                arguments = ["-M", self.MODIFIERS[modifier]] + arguments + ["-m", self.MODIFIERS[modifier]]
            subprocess.run(["wtype", *arguments], env=self.compositor.env(), check=True, timeout=20)

    def close(self, window):
        self.compositor.message("command", "[con_id=%d] kill" % window["id"])

    def capture_scaled(self, window):
        """The window's pixels at the output's scale."""
        return self.compositor.capture(window["rect"])

    def capture(self, window):
        return self.capture_scaled(window)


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
        super().__init__()
        self.program = program
        self.loader = wine.loader_for(program)
        self.emulated = wine.emulator_of(self.loader) is not None
        # Under an emulator one start of Wine and the program takes a minute or two.
        self.start_seconds = 400 if self.emulated else 90
        # A 64-bit Windows build keeps its frame pointer part-way into the frame, not at
        # the saved one, so the report's walk stops after the failing check there.
        self.walks_callers = pe_machine(program) == I386

    def enter_into(self, stack):
        super().enter_into(stack)
        self.prefix = stack.enter_context(wine.WinePrefix(self.loader, self.display.env()))

    def command(self):
        return [self.loader, self.program]

    def env(self, at=None, **extra):
        return self.prefix.env(TZ=tz_showing(*at) if at else "UTC", **extra)

    def function_of(self, address):
        # The 32-bit program shows addresses as linked; a 64-bit build shows them
        # relative to its image base. A stripped program's symbols lie beside it.
        symbols = self.program + ".debug" if os.path.exists(self.program + ".debug") else self.program
        if pe_machine(self.program) == I386:
            return function_at("i686-w64-mingw32-nm", symbols, address)
        return function_at("x86_64-w64-mingw32-nm", symbols, address + image_base(self.program))

