"""A headless sway to run the clock in, as an unprivileged user of its own.

sway refuses to run as root, so under root the compositor runs as a system
user made for it, with a runtime directory of its own; the clock, grim
(pictures), wtype (keys) and swaymsg reach it through the absolute paths of
its sockets.
"""

import json
import os
import pwd
import shutil
import subprocess
import tempfile

from clockface import wait_for

COMPOSITOR_USER = "binclock-e2e"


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
