"""A pointer for a headless compositor that has none: a client speaking the
Wayland wire protocol itself asks the compositor (wlroots' virtual pointer
protocol) for a pointer device on the seat and keeps it while it is entered.
With it the seat offers clients a pointer, which the compositor's own cursor
commands then move and press (sway: `seat - cursor set X Y`, `seat - cursor
press button1`). No tool in Debian makes one that stays.
"""

import os
import socket
import struct

DISPLAY_ID = 1


class VirtualPointer:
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
                raise AssertionError("the compositor closed the connection of the virtual pointer")
            buffered += chunk

    def _roundtrip(self):
        callback = self._new_id()
        self._send(DISPLAY_ID, 0, struct.pack("<I", callback))  # wl_display.sync
        return self._events_until_done(callback)

    def __enter__(self):
        self.connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.connection.connect(self.path)
        registry = self._new_id()
        self._send(DISPLAY_ID, 1, struct.pack("<I", registry))  # wl_display.get_registry
        globals_ = {}
        for object_id, opcode, payload in self._roundtrip():
            if object_id == registry and opcode == 0:  # wl_registry.global
                name, length = struct.unpack_from("<II", payload)
                interface = payload[8:8 + length - 1].decode()
                globals_[interface] = (name, struct.unpack_from("<I", payload, 8 + length + (-length % 4))[0])
        if "zwlr_virtual_pointer_manager_v1" not in globals_:
            raise AssertionError("the compositor offers no virtual pointer")
        bound = {}
        for interface in ("wl_seat", "zwlr_virtual_pointer_manager_v1"):
            name, _ = globals_[interface]
            bound[interface] = self._new_id()
            # wl_registry.bind: name, then the new id with its interface and version.
            self._send(registry, 0, struct.pack("<I", name) + self._string(interface) +
                       struct.pack("<II", 1, bound[interface]))
        self.pointer = self._new_id()
        # zwlr_virtual_pointer_manager_v1.create_virtual_pointer(seat, id)
        self._send(bound["zwlr_virtual_pointer_manager_v1"], 0,
                   struct.pack("<II", bound["wl_seat"], self.pointer))
        self._roundtrip()
        return self

    def __exit__(self, *exc):
        if self.connection is not None:
            self.connection.close()
            self.connection = None


def press_at(compositor, x, y, button="button1"):
    """Moves the seat's cursor to x, y of the layout and presses and lets go of `button` there."""
    for command in ("seat - cursor set %d %d" % (x, y), "seat - cursor press " + button,
                    "seat - cursor release " + button):
        compositor.message("command", command)
