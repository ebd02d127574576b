"""A pointer for a headless compositor that has none: a client speaking the
Wayland wire protocol itself asks the compositor (wlroots' virtual pointer
protocol) for a pointer device on the seat and keeps it while it is entered.
With it the seat offers clients a pointer, which the compositor's own cursor
commands then move and press (sway: `seat - cursor set X Y`, `seat - cursor
press button1`). No tool in Debian makes one that stays. Its wire client
(WaylandWire) serves other such devices too (KWin's fake input).
"""

import os
import socket
import struct

DISPLAY_ID = 1


class WaylandWire:
    """A Wayland client of a few requests, speaking the wire protocol itself:
    the globals it binds, requests sent, events read up to a sync's answer."""

    def __init__(self, socket_path):
        self.path = socket_path
        self.connection = None
        self.next_id = 2

    def _new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def _send(self, object_id, opcode, payload=b""):
        self.connection.sendall(struct.pack("<II", object_id, (8 + len(payload)) << 16 | opcode) + payload)

    @staticmethod
    def _string(text):
        data = text.encode() + b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    def _events_until_done(self, callback):
        """Events up to the `done` of the sync `callback`: (object, opcode, payload) each."""
        buffered = b""
        events = []
        while True:
            while len(buffered) >= 8:
                object_id, word = struct.unpack_from("<II", buffered)
                size = word >> 16
                if len(buffered) < size:
                    break
                events.append((object_id, word & 0xFFFF, buffered[8:size]))
                buffered = buffered[size:]
                if object_id == callback:
                    return events
            chunk = self.connection.recv(65536)
            if not chunk:
                raise AssertionError("the compositor closed the connection of %s" % type(self).__name__)
            buffered += chunk

    def _roundtrip(self):
        callback = self._new_id()
        self._send(DISPLAY_ID, 0, struct.pack("<I", callback))  # wl_display.sync
        return self._events_until_done(callback)

    def _connect(self, interfaces, timeout=None):
        """Connects and binds the globals named (version 1 of each unless given as
        (interface, version)); their new ids by interface name."""
        self.connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.connection.settimeout(timeout)
        self.connection.connect(self.path)
        registry = self._new_id()
        self._send(DISPLAY_ID, 1, struct.pack("<I", registry))  # wl_display.get_registry
        globals_ = {}
        for object_id, opcode, payload in self._roundtrip():
            if object_id == registry and opcode == 0:  # wl_registry.global
                name, length = struct.unpack_from("<II", payload)
                interface = payload[8:8 + length - 1].decode()
                globals_[interface] = (name, struct.unpack_from("<I", payload, 8 + length + (-length % 4))[0])
        bound = {}
        for wanted in interfaces:
            interface, version = wanted if isinstance(wanted, tuple) else (wanted, 1)
            if interface not in globals_:
                raise AssertionError("the compositor offers no " + interface)
            name, offered = globals_[interface]
            if offered < version:
                raise AssertionError("the compositor offers %s version %d, not %d" % (interface, offered, version))
            bound[interface] = self._new_id()
            # wl_registry.bind: name, then the new id with its interface and version.
            self._send(registry, 0, struct.pack("<I", name) + self._string(interface) +
                       struct.pack("<II", version, bound[interface]))
        return bound

    def __exit__(self, *exc):
        if self.connection is not None:
            self.connection.close()
            self.connection = None


class VirtualPointer(WaylandWire):
    def __enter__(self):
        bound = self._connect(["wl_seat", "zwlr_virtual_pointer_manager_v1"])
        self.pointer = self._new_id()
        # zwlr_virtual_pointer_manager_v1.create_virtual_pointer(seat, id)
        self._send(bound["zwlr_virtual_pointer_manager_v1"], 0,
                   struct.pack("<II", bound["wl_seat"], self.pointer))
        self._roundtrip()
        return self


def press_at(compositor, x, y, button="button1"):
    """Moves the seat's cursor to x, y of the layout and presses and lets go of `button` there."""
    for command in ("seat - cursor set %d %d" % (x, y), "seat - cursor press " + button,
                    "seat - cursor release " + button):
        compositor.message("command", command)
