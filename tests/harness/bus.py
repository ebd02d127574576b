"""Private D-Bus message buses for the desktops' compositors (GNOME's and
KDE's speak to their tools over D-Bus), and calls on them through GLib's
D-Bus (python3-gi of the system's python3), each bounded: a compositor that
does not answer is a compositor that failed.
"""

import os
import re
import subprocess

from .displays import stop, wait_for

# A call a busy compositor answers in seconds; one not answered in this is hung.
CALL_SECONDS = 60


class CompositorFailed(Exception):
    """The desktop under test failed (did not start, ended, did not answer): not the clock."""


def gio():
    try:
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio, GLib
    except (ImportError, ValueError) as missing:
        raise AssertionError("python3-gi is not installed (scripts/install-packages.sh test): %s" % missing)
    return Gio, GLib


def major_version(*command):
    """The first whole number a desktop program prints of its version
    ("GNOME Shell 48.2", "mutter 43.8"); 0 where it prints none."""
    try:
        printed = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=30).stdout
    except (OSError, subprocess.TimeoutExpired):
        return 0
    found = re.search(rb"(\d+)\.", printed)
    return int(found.group(1)) if found else 0


class MessageBus:
    """A dbus-daemon of its own on a socket in `directory`, with the session bus's
    policy (any name owned, any call made): a desktop's session bus, or its
    system bus (gnome-shell asks the system bus for logind and others, and goes
    on without their answers)."""

    def __init__(self, directory, name):
        self.path = os.path.join(directory, name)
        self.address = "unix:path=" + self.path
        self.daemon = None

    def __enter__(self):
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf", "--nofork", "--nopidfile",
             "--address=" + self.address], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)

        def listening():
            if self.daemon.poll() is not None:
                raise CompositorFailed("dbus-daemon ended with %d" % self.daemon.returncode)
            return os.path.exists(self.path)
        wait_for(listening, 30, "dbus-daemon's socket")
        return self

    def __exit__(self, *exc):
        stop(self.daemon)

    def connect(self):
        return Connection(self.address)


class Connection:
    """One connection to a bus: method calls, with file descriptors where asked, and names owned."""

    def __init__(self, address):
        Gio, GLib = gio()
        self.Gio, self.GLib = Gio, GLib
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self.connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)

    def close(self):
        self.connection.close_sync(None)

    def call(self, name, path, interface, method, signature=None, arguments=(), seconds=CALL_SECONDS):
        """The call's answer, unpacked into Python values; CompositorFailed where it errs or is not answered."""
        parameters = self.GLib.Variant("(%s)" % signature, tuple(arguments)) if signature else None
        try:
            reply = self.connection.call_sync(name, path, interface, method, parameters, None,
                                              self.Gio.DBusCallFlags.NONE, int(seconds * 1000), None)
        except self.GLib.Error as error:
            raise CompositorFailed("%s.%s: %s" % (interface, method, error.message)) from None
        return reply.unpack() if reply is not None else ()

    def call_with_fds(self, name, path, interface, method, signature, arguments, fds, seconds=CALL_SECONDS):
        """A call handing over file descriptors (arguments of type h are their indexes in `fds`)."""
        fd_list = self.Gio.UnixFDList.new()
        for fd in fds:
            fd_list.append(fd)
        try:
            reply, _ = self.connection.call_with_unix_fd_list_sync(
                name, path, interface, method, self.GLib.Variant("(%s)" % signature, tuple(arguments)), None,
                self.Gio.DBusCallFlags.NONE, int(seconds * 1000), fd_list, None)
        except self.GLib.Error as error:
            raise CompositorFailed("%s.%s: %s" % (interface, method, error.message)) from None
        return reply.unpack()

    def own(self, name):
        """Owns a well-known name on this connection (some interfaces answer only their own tools')."""
        code, = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                          "su", (name, 4))  # DBUS_NAME_FLAG_DO_NOT_QUEUE
        if code not in (1, 4):  # the primary owner, or already it
            raise CompositorFailed("could not own %s: %d" % (name, code))

    def has_owner(self, name):
        owned, = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", "s", (name,))
        return owned
