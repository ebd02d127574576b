"""A Wayland compositor that lies about keymaps: a proxy between a program and a
real compositor that passes everything through but each keymap the compositor
sends (wl_keyboard.keymap), which it hands on as another file of its choosing,
with another declared size.
"""

import array
import os
import socket
import struct
import tempfile
import threading

# Messages are a header of the object's id and (size << 16 | opcode), native order, then their arguments.
HEADER = struct.Struct("=II")
# Descriptors a message carries travel beside the bytes; enough room for a burst of them.
ANCILLARY = socket.CMSG_SPACE(28 * array.array("i").itemsize)
# The requests wl_display.get_registry, wl_registry.bind, wl_seat.get_keyboard; the event wl_keyboard.keymap.
GET_REGISTRY, BIND, GET_KEYBOARD, KEYMAP = 1, 0, 1, 0


def receive(connection):
    """Bytes and descriptors that came on a connection; no bytes at its end."""
    data, ancillary, _, _ = connection.recvmsg(65536, ANCILLARY)
    fds = array.array("i")
    for level, kind, payload in ancillary:
        if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
            fds.frombytes(payload[:len(payload) - len(payload) % fds.itemsize])
    return data, list(fds)


def send(connection, data, fds):
    ancillary = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", fds))] if fds else []
    connection.sendmsg([data], ancillary)
    for fd in fds:
        os.close(fd)


def messages(buffer):
    """The whole messages at the start of `buffer`: (object, opcode, message bytes) each, and the rest."""
    found = []
    while len(buffer) >= HEADER.size:
        sender, word = HEADER.unpack_from(buffer)
        size = word >> 16
        if size < HEADER.size or len(buffer) < size:
            break
        found.append((sender, word & 0xFFFF, buffer[:size]))
        buffer = buffer[size:]
    return found, buffer


def string_at(payload, offset):
    """A protocol string (length with its NUL, bytes, padding to 4) and the offset after it."""
    (length,) = struct.unpack_from("=I", payload, offset)
    text = payload[offset + 4:offset + 4 + max(length - 1, 0)].decode(errors="replace")
    return text, offset + 4 + (length + 3) // 4 * 4


class KeymapLiar:
    """Listens at `socket_path` (the program's WAYLAND_DISPLAY) and joins each
    program that connects to `compositor` (a socket path). `keymap(real_text)`
    gives, for each keymap, (the file's bytes or a path to open, the declared size)."""

    def __init__(self, compositor, keymap):
        self.compositor = compositor
        self.keymap = keymap
        self.directory = tempfile.mkdtemp(prefix="binclock-liar-")
        self.socket_path = os.path.join(self.directory, "wayland-liar")
        self.keymaps_sent = 0
        self._listener = None
        self._connections = []

    def __enter__(self):
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(self.socket_path)
        os.chmod(self.directory, 0o755)
        self._listener.listen(4)
        threading.Thread(target=self._accept, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self._listener.close()
        for connection in self._connections:
            connection.close()
        os.unlink(self.socket_path)
        os.rmdir(self.directory)

    def _accept(self):
        while True:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.compositor)
            self._connections += [client, server]
            watched = {"registries": set(), "seats": set(), "keyboards": set()}
            threading.Thread(target=self._requests, args=(client, server, watched), daemon=True).start()
            threading.Thread(target=self._events, args=(server, client, watched), daemon=True).start()

    def _requests(self, client, server, watched):
        """Passes the program's requests on as they come, noting which objects are seats and keyboards."""
        pending = b""
        try:
            while True:
                data, fds = receive(client)
                if not data:
                    break
                # Noted before passed on: the keyboard's keymap comes as soon as the compositor hears of it.
                found, pending = messages(pending + data)
                for sender, opcode, message in found:
                    payload = message[HEADER.size:]
                    if sender == 1 and opcode == GET_REGISTRY:
                        watched["registries"].add(struct.unpack_from("=I", payload)[0])
                    elif sender in watched["registries"] and opcode == BIND:
                        interface, offset = string_at(payload, 4)
                        if interface == "wl_seat":
                            watched["seats"].add(struct.unpack_from("=II", payload, offset)[1])
                    elif sender in watched["seats"] and opcode == GET_KEYBOARD:
                        watched["keyboards"].add(struct.unpack_from("=I", payload)[0])
                send(server, data, fds)
        except OSError:
            pass
        server.close()

    def _events(self, server, client, watched):
        """Passes the compositor's events on, each keymap told otherwise. Every descriptor
        the compositor sends a program like the clock is a keymap's."""
        pending, fds = b"", []
        try:
            while True:
                data, more = receive(server)
                if not data:
                    break
                fds += more
                found, pending = messages(pending + data)
                for sender, opcode, message in found:
                    if sender in watched["keyboards"] and opcode == KEYMAP and fds:
                        send(client, *self._lie(message, fds.pop(0)))
                    else:
                        send(client, message, [])
        except OSError:
            pass
        client.close()

    def _lie(self, message, real):
        (sender, word, format_, size) = struct.unpack("=IIII", message)
        real_text = os.pread(real, size, 0)
        os.close(real)
        content, declared = self.keymap(real_text)
        if isinstance(content, str):
            fd = os.open(content, os.O_RDONLY | os.O_CLOEXEC)
        else:
            fd = os.memfd_create("keymap", os.MFD_CLOEXEC)
            os.write(fd, content)
        self.keymaps_sent += 1
        return struct.pack("=IIII", sender, word, format_, declared), [fd]
