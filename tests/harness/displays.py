"""The display servers a program runs on, started and stopped by the tests:
Xvfb of a chosen size and depth with openbox as window manager if asked, and a
headless sway run as an unprivileged user of its own; finding the clock's
window on them and reading pictures back.
"""

import json
import os
import pwd
import re
import shutil
import socket
import struct
import subprocess
import tempfile
import time

from .pictures import read_png, read_ppm, read_xwd

TITLE = "Graph window application"
COMPOSITOR_USER = "binclock-e2e"
# A bound for a display server that neither answers nor ends: it is hung, however busy the machine.
HUNG_SECONDS = 60
# sway's IPC: a message is this magic, the payload's length and the message's type (native
# byte order, 32 bits each), then the payload; the answer comes back the same way.
SWAY_IPC_MAGIC = b"i3-ipc"
SWAY_IPC_TYPES = {"command": 0, "get_outputs": 3, "get_tree": 4, "get_inputs": 100}


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def stop(process):
    """Ends a display server or its helper: asked first, made to where it does not end in time."""
    if process and process.poll() is None:
        process.terminate()
        try:
            process.wait(HUNG_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def receive(connection, length):
    """Exactly `length` bytes from a stream socket."""
    data = b""
    while len(data) < length:
        part = connection.recv(length - len(data))
        if not part:
            raise AssertionError("the display server closed its socket after %d of %d bytes" % (len(data), length))
        data += part
    return data


def without_displays(**extra):
    """The environment with no display server named in it, and `extra`."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK")}
    env.update(extra)
    return env


# --- X ---

class VirtualDisplay:
    """Xvfb on a free display number, with openbox as window manager if asked."""

    def __init__(self, width=1024, height=768, window_manager=True, depth=24):
        self.size = (width, height)
        self.depth = depth
        self.window_manager = window_manager
        self.server = None
        self.manager = None
        self.name = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            # -noreset: like a desktop's server, it does not start over each time its last client leaves.
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx%d" % (*self.size, self.depth),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start at depth %d" % self.depth)
        self.name = ":" + number
        if self.window_manager:
            self._start_window_manager()
        return self

    def _start_window_manager(self):
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: self.root_property("_NET_SUPPORTING_WM_CHECK"), 10, "openbox to start")
        self._await_managed_windows()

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
                stop(probe)

    def __exit__(self, *exc):
        for process in (self.manager, self.server):
            stop(process)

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

    def window_icons(self, window):
        """The images of a window's _NET_WM_ICON by (width, height), each a list of its
        0xAARRGGBB pixels row after row; empty where it has none."""
        listing = subprocess.run(["xprop", "-id", str(window), "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+",
                                  "_NET_WM_ICON"], env=self.env(), stdout=subprocess.PIPE, text=True,
                                 timeout=20).stdout
        values = [int(value) for value in re.findall(r"\d+", listing.partition("=")[2])]
        images = {}
        while len(values) >= 2:
            width, height = values[:2]
            images[(width, height)] = values[2:2 + width * height]
            values = values[2 + width * height:]
        return images


class XephyrDisplay(VirtualDisplay):
    """Xephyr inside an Xvfb of its own, with Xinerama over one screen per head:
    `heads` are (width, height), laid left to right, tops aligned, and the
    display's `monitors` are their rectangles (x, y, width, height). openbox
    manages its windows if asked. Xinerama's heads are fixed at its start: no
    head can be plugged in or out while it runs."""

    def __init__(self, heads=((1280, 800), (1920, 1080)), window_manager=True):
        super().__init__(sum(width for width, _ in heads), max(height for _, height in heads), window_manager)
        self.heads = heads
        self.host = None
        self.monitors = []
        left = 0
        for width, height in heads:
            self.monitors.append((left, 0, width, height))
            left += width

    def __enter__(self):
        self.host = VirtualDisplay(*self.size, window_manager=False).__enter__()
        try:
            read_end, write_end = os.pipe()
            screens = [argument for width, height in self.heads for argument in ("-screen", "%dx%d" % (width, height))]
            self.server = subprocess.Popen(
                ["Xephyr", "-displayfd", str(write_end), "+xinerama", *screens, "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), env=self.host.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end) as numbers:
                number = numbers.readline().strip()
            if not number:
                raise RuntimeError("Xephyr did not start")
            self.name = ":" + number
            if self.window_manager:
                self._start_window_manager()
        except Exception:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        super().__exit__(*exc)
        if self.host:
            self.host.__exit__(*exc)


def xwd_of(window, display):
    """The XWD file of a window on the X display of that name ("root": the whole screen)."""
    which = ["-root"] if window == "root" else ["-id", str(window)]
    return subprocess.run(["xwd", "-silent", *which], env=dict(os.environ, DISPLAY=display),
                          stdout=subprocess.PIPE, check=True, timeout=20).stdout


def capture_window(window, display):
    return read_xwd(xwd_of(window, display))


def find_window(display, pid=None, seconds=15, process=None):
    """The clock's visible top-level window, by its title and, if given, its _NET_WM_PID."""
    query = ["search", "--all", "--onlyvisible"] + (["--pid", str(pid)] if pid else []) + ["--name", "^%s$" % TITLE]

    def found():
        if process is not None and process.poll() is not None:
            raise AssertionError("the program ended with %d before its window was found" % process.returncode)
        return display.xdotool(*query).split("\n")[0]
    return int(wait_for(found, seconds, "the clock's window"))


def find_window_named(display, name):
    """A visible window whose name is `name`."""
    def found():
        return display.xdotool("search", "--onlyvisible", "--name", "^%s$" % name).split("\n")[0]
    return int(wait_for(found, 15, "the window " + name))


# --- Wayland ---

def compositor_user():
    """The user sway runs as: sway refuses to run as root, so under root an
    unprivileged one made for it; else ourselves."""
    if os.geteuid() != 0:
        return None
    try:
        pwd.getpwnam(COMPOSITOR_USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", COMPOSITOR_USER], check=True)
    return COMPOSITOR_USER


class HeadlessSway:
    """A headless sway with one output, no bar and no borders, and a virtual
    keyboard that stays from start to end: with it the seat has a keyboard when
    a window opens, so each wtype's keys reach a client already listening.
    It has a runtime directory of its own; the clock, grim (pictures), wtype
    (keys) and its IPC messages reach it through the absolute paths of its sockets."""

    def __init__(self, width=1024, height=768, scale=1, parent=None):
        self.size = (width, height)
        self.scale = scale
        # Given a parent (a HeadlessSway), its outputs are windows of the parent's
        # instead (wlroots' Wayland back end): closing one unplugs that output, as
        # pulling a monitor's cable does, which a headless output cannot be.
        self.parent = parent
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
            if not self.parent:
                text.write("output * resolution %dx%d scale %d\n" % (*self.size, self.scale))
            text.write("default_border none\ndefault_floating_border none\nxwayland disable\n")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.directory,
               "XDG_RUNTIME_DIR": self.directory, "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman"}
        if self.parent:
            env.update({"WLR_BACKENDS": "wayland", "WAYLAND_DISPLAY": self.parent.socket})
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
            stop(process)
        self.log.close()
        shutil.rmtree(self.directory, ignore_errors=True)

    def env(self, **extra):
        # wtype reads its text argument in the locale's encoding.
        return without_displays(**dict({"WAYLAND_DISPLAY": self.socket, "SWAYSOCK": self.ipc, "LC_ALL": "C.UTF-8"},
                                       **extra))

    def message(self, kind, *command):
        """sway's answer to one IPC message, as swaymsg would send it, read from sway's socket
        itself: swaymsg gives up after 3 seconds, which a busy machine can take."""
        payload = " ".join(command).encode()
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
            connection.settimeout(HUNG_SECONDS)
            connection.connect(self.ipc)
            connection.sendall(SWAY_IPC_MAGIC + struct.pack("=II", len(payload), SWAY_IPC_TYPES[kind]) + payload)
            header = receive(connection, len(SWAY_IPC_MAGIC) + 8)
            length, _ = struct.unpack("=II", header[len(SWAY_IPC_MAGIC):])
            return json.loads(receive(connection, length))

    def windows(self):
        def walk(node):
            if node.get("app_id") is not None or node.get("shell") is not None:
                yield node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                yield from walk(child)
        return list(walk(self.message("get_tree")))

    def capture(self, rect):
        """The pixels of a rectangle of the layout, at the output's scale."""
        data = subprocess.run(["grim", "-t", "ppm", "-g", "%d,%d %dx%d" % (rect["x"], rect["y"], rect["width"],
                                                                          rect["height"]), "-"],
                              env=self.env(), stdout=subprocess.PIPE, check=True, timeout=20).stdout
        return read_ppm(data)


class DecoratedSway(HeadlessSway):
    """A headless sway that draws its title bar and border around every window
    that lets it (server-side decorations), as a desktop's sway does."""

    def __enter__(self):
        super().__enter__()
        self.message("command", "default_border normal")
        return self


class HeadlessWeston:
    """weston's headless back end with its pixman renderer and desktop shell
    (no panel), which draws no decorations for programs and offers no
    xdg-decoration: what GNOME's compositor does in that regard. Run like the
    headless sway, as an unprivileged user in a runtime directory of its own;
    --debug lets weston-screenshooter read the output back. Given `outputs`
    ((width, height, scale) each), it runs its X11 back end instead, with an
    output of each size as a window on an Xvfb of its own: the outputs of a
    desktop of several monitors."""

    def __init__(self, width=1024, height=768, outputs=None):
        self.size = (width, height)
        self.outputs = outputs
        self.x = None
        self.user = compositor_user()
        self.directory = None
        self.weston = None
        self.socket = None

    def __enter__(self):
        self.directory = tempfile.mkdtemp(prefix="binclock-weston-")
        if self.user:
            entry = pwd.getpwnam(self.user)
            os.chown(self.directory, entry.pw_uid, entry.pw_gid)
        os.chmod(self.directory, 0o700)
        config = os.path.join(self.directory, "weston.ini")
        with open(config, "w") as text:
            text.write("[core]\nidle-time=0\n[shell]\npanel-position=none\nbackground-color=0xff204060\n")
            for number, (width, height, scale) in enumerate(self.outputs or [], 1):
                text.write("[output]\nname=X%d\nmode=%dx%d\nscale=%d\n" % (number, width, height, scale))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.directory,
               "XDG_RUNTIME_DIR": self.directory}
        if self.outputs:
            self.x = VirtualDisplay(sum(width for width, _, _ in self.outputs) + 64,
                                    max(height for _, height, _ in self.outputs) + 64, window_manager=False)
            self.x.__enter__()
            env["DISPLAY"] = self.x.name
            backend = ["--backend=x11-backend.so", "--output-count=%d" % len(self.outputs)]
        else:
            backend = ["--backend=headless-backend.so", "--width=%d" % self.size[0], "--height=%d" % self.size[1]]
        self.log = open(os.path.join(self.directory, "log"), "wb")
        self.weston = subprocess.Popen(
            ["weston", *backend, "--use-pixman", "--debug", "--socket=wayland-1", "--config=" + config],
            env=env, cwd=self.directory, user=self.user, group=self.user,
            extra_groups=[] if self.user else None, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        self.socket = os.path.join(self.directory, "wayland-1")

        def started():
            if self.weston.poll() is not None:
                with open(self.log.name, "rb") as log:
                    raise AssertionError("weston ended with %d: %r" % (self.weston.returncode, log.read()[-2000:]))
            return os.path.exists(self.socket)
        try:
            wait_for(started, 15, "weston's socket")
        except Exception:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        stop(self.weston)
        self.log.close()
        shutil.rmtree(self.directory, ignore_errors=True)
        if self.x:
            self.x.__exit__(*exc)

    def env(self, **extra):
        return without_displays(**dict({"WAYLAND_DISPLAY": self.socket, "XDG_RUNTIME_DIR": self.directory}, **extra))

    def capture(self):
        """The whole output, through weston-screenshooter, which writes a PNG
        into its working directory."""
        with tempfile.TemporaryDirectory() as place:
            subprocess.run(["weston-screenshooter"], env=self.env(), cwd=place, check=True, timeout=20,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            names = [name for name in os.listdir(place) if name.endswith(".png")]
            if len(names) != 1:
                raise AssertionError("weston-screenshooter wrote %r" % names)
            with open(os.path.join(place, names[0]), "rb") as picture:
                return read_png(picture.read())


# --- cage, the kiosk compositor ---

class Cage:
    """cage showing one program full screen, the program's standard output read
    as a RunningClock's (`clock`). Headless, its outputs are wlroots' headless
    ones of 1280 x 720 (the size cannot be chosen, only their number); given a
    `parent` (a HeadlessSway) it runs as a window of that compositor instead,
    its one output as large as the parent's. Like sway it refuses to run as
    root, so it runs as the compositor user, and so does its program. cage ends
    when its program ends, with code 0 whatever the program's: a shell notes
    the program's code in a file (`program_exit`)."""

    def __init__(self, program_command, program_env, outputs=1, parent=None):
        self.program_command = program_command
        self.program_env = program_env
        self.outputs = outputs
        self.parent = parent
        self.user = compositor_user()
        self.directory = None
        self.clock = None
        self.socket = None

    def __enter__(self):
        from .program import RunningClock
        self.directory = tempfile.mkdtemp(prefix="binclock-cage-")
        if self.user:
            entry = pwd.getpwnam(self.user)
            os.chown(self.directory, entry.pw_uid, entry.pw_gid)
        os.chmod(self.directory, 0o700)
        env = {key: value for key, value in self.program_env.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK")}
        env.update({"XDG_RUNTIME_DIR": self.directory, "HOME": self.directory, "WLR_RENDERER": "pixman",
                    "WLR_LIBINPUT_NO_DEVICES": "1"})
        if self.parent:
            env.update({"WLR_BACKENDS": "wayland", "WAYLAND_DISPLAY": self.parent.socket})
        else:
            env.update({"WLR_BACKENDS": "headless", "WLR_HEADLESS_OUTPUTS": str(self.outputs)})
        as_user = (["setpriv", "--reuid", self.user, "--regid", self.user, "--clear-groups"] if self.user else [])
        noting_exit = ["sh", "-c", '"$@"; echo $? > "$0"', os.path.join(self.directory, "exit")]
        self.clock = RunningClock(as_user + ["cage", "--"] + noting_exit + list(self.program_command), env)
        try:
            self.socket = wait_for(self._socket, 30, "cage's socket")
        except Exception:
            self.__exit__(None, None, None)
            raise
        return self

    def _socket(self):
        if self.clock.process.poll() is not None:
            raise AssertionError("cage ended with %d: %r" % (self.clock.process.returncode,
                                                             bytes(self.clock.errors)[-2000:]))
        names = [name for name in os.listdir(self.directory) if name.startswith("wayland-")
                 and not name.endswith(".lock")]
        return os.path.join(self.directory, names[0]) if names else None

    def __exit__(self, *exc):
        if self.clock:
            self.clock.stop()
        shutil.rmtree(self.directory, ignore_errors=True)

    def program_exit(self, seconds):
        """The program's exit code once cage has ended."""
        self.clock.wait_exit(seconds)
        with open(os.path.join(self.directory, "exit")) as noted:
            return int(noted.read())

    def capture(self):
        """All of cage's outputs, read back: through the parent's screen copy, where
        cage is a window of it, else through cage's own."""
        if self.parent:
            output = [output for output in self.parent.message("get_outputs") if output["active"]][0]
            return self.parent.capture(output["rect"])
        data = subprocess.run(["grim", "-t", "ppm", "-"], env=without_displays(WAYLAND_DISPLAY=self.socket),
                              stdout=subprocess.PIPE, check=True, timeout=20).stdout
        return read_ppm(data)
