"""X servers that misbehave, of the tests' own: one that takes connections and
never answers, and one that answers every connection with a setup of its
choosing.
"""

import os
import socket
import struct
import threading

SOCKETS = "/tmp/.X11-unix"


def free_display_number():
    """A display number no server holds: no lock file, no socket at its path or in the
    abstract namespace (which a server whose /tmp is not ours may hold)."""
    with open("/proc/net/unix") as table:
        bound = {line.split()[-1] for line in table.read().splitlines()[1:] if len(line.split()) > 7}
    for number in range(400, 1000):
        path = "%s/X%d" % (SOCKETS, number)
        if not (os.path.exists(path) or os.path.exists("/tmp/.X%d-lock" % number) or "@" + path in bound):
            return number
    raise AssertionError("no free display number")


class SilentListener:
    """A socket at `path` that the kernel takes connections on and nobody answers:
    a hung server, or a tool that inherited a server's listening socket."""

    def __init__(self, path):
        self.path = path
        self._socket = None

    def __enter__(self):
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._socket.bind(self.path)
        self._socket.listen(16)
        return self

    def __exit__(self, *exc):
        self._socket.close()
        os.unlink(self.path)


def pad(data):
    return data + b"\0" * (-len(data) % 4)


def setup_reply(resource_id_mask=0x001FFFFF, width=1024, height=768):
    """A server's whole answer to a connection: a TrueColor screen of depth 24, with
    the resource ids of `resource_id_mask`; little-endian, as the clients here ask."""
    vendor = b"binclock tests"
    formats = struct.pack("<BBB5x", 24, 32, 32)
    visual = struct.pack("<IBBHIII4x", 0x21, 4, 8, 256, 0xFF0000, 0x00FF00, 0x0000FF)
    depth = struct.pack("<BxHxxxx", 24, 1) + visual
    screen = struct.pack("<IIIIIHHHHHHIBBBB", 0x100, 0x20, 0xFFFFFF, 0, 0, width, height, 270, 203, 1, 1, 0x21,
                         0, 0, 24, 1) + depth
    body = struct.pack("<IIIIHHBBBBBBBB4x", 1, 0x200000, resource_id_mask, 0, len(vendor), 0xFFFF, 1, 1, 0, 0, 32, 32,
                       8, 255) + pad(vendor) + formats + screen
    return struct.pack("<BxHHH", 1, 11, 0, len(body) // 4) + body


class FakeXServer:
    """A server on a free display number that answers each connection's setup
    request with `reply` and then reads and ignores what comes."""

    def __init__(self, reply):
        self.reply = reply
        self.number = free_display_number()
        self.name = ":%d" % self.number
        self.path = "%s/X%d" % (SOCKETS, self.number)
        self.lock = "/tmp/.X%d-lock" % self.number
        self._socket = None
        self._connections = []

    def __enter__(self):
        os.makedirs(SOCKETS, mode=0o1777, exist_ok=True)
        # Held as a server holds its number, so that no other takes it meanwhile.
        with open(self.lock, "x") as text:
            text.write("%10d\n" % os.getpid())
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._socket.bind(self.path)
        self._socket.listen(16)
        threading.Thread(target=self._serve, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self._socket.close()
        for connection in self._connections:
            connection.close()
        os.unlink(self.path)
        os.unlink(self.lock)

    def env(self, **extra):
        env = {key: value for key, value in os.environ.items() if key not in ("WAYLAND_DISPLAY", "WAYLAND_SOCKET")}
        return dict(env, DISPLAY=self.name, **extra)

    def _serve(self):
        while True:
            try:
                connection, _ = self._socket.accept()
            except OSError:
                return
            self._connections.append(connection)
            threading.Thread(target=self._answer, args=(connection,), daemon=True).start()

    def _answer(self, connection):
        try:
            # The setup request: byte order, version, and the lengths of the authorisation's name and data.
            request = connection.recv(12)
            if len(request) < 12:
                return
            name, data = struct.unpack_from("<HH" if request[:1] == b"l" else ">HH", request, 6)
            connection.recv(len(pad(b"x" * name)) + len(pad(b"x" * data)))
            connection.sendall(self.reply)
            while connection.recv(65536):
                pass
        except OSError:
            pass
