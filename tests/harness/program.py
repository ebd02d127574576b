"""The running Linux program as the tests and benchmarks start it: its
standard output read line by line, the environment it runs in (sanitizer
settings, a faked time of day through libfaketime of the program's own
architecture or, where libfaketime cannot, the tests' own preload or a time
zone; the library that fails one write), and holding it stopped while its
window is read, its clock standing still with it where the preload runs it.
"""

import atexit
import calendar
import contextlib
import fcntl
import functools
import glob
import os
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import threading
import time

from . import ROOT
from .binaries import ARCHITECTURES, elf_machine, nm_for, sanitized

# A sanitizer runtime must otherwise come first among the preloaded libraries.
# What other projects' libraries leak or race on is not the clock's to answer
# for (tests/support/*_of_others.supp); a leak is known by a stack that goes
# through them, which the system's libraries, built without frame pointers,
# hide from the fast unwinder.
SANITIZER_ENV = {"ASAN_OPTIONS": "verify_asan_link_order=0:fast_unwind_on_malloc=0", "TZ": "UTC",
                 "LSAN_OPTIONS": "print_suppressions=0:suppressions=" + os.path.join(ROOT, "tests", "support",
                                                                                    "leaks_of_others.supp"),
                 "TSAN_OPTIONS": "suppressions=" + os.path.join(ROOT, "tests", "support", "races_of_others.supp")}


def faketime_library(program):
    """libfaketime's preload library for the program's architecture, wherever its package put it."""
    return _faketime_library_of(elf_machine(program))


# By machine, not by path: one installed path may hold the program of each architecture in turn.
@functools.lru_cache(maxsize=None)
def _faketime_library_of(machine):
    if machine not in ARCHITECTURES:
        raise AssertionError("ELF machine %d has no libfaketime here" % machine)
    architecture, triplet = ARCHITECTURES[machine]
    package = "libfaketime:" + architecture
    try:
        listed = subprocess.run(["dpkg", "-L", package], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True).stdout.split()
    except OSError:
        listed = []
    candidates = [path for path in listed if path.endswith("/libfaketime.so.1")]
    for path in candidates or ["/usr/lib/%s/faketime/libfaketime.so.1" % triplet]:
        if os.path.exists(path):
            return path
    raise AssertionError("%s is not installed (scripts/install-packages.sh test)" % package)


def faked_time_env(program, at, speed=None):
    """The program's local time starting at `at` (hour, minute, second), `speed` times
    as fast if given. The monotonic clock stays real: faked, it makes timed waits hang."""
    # The tests' own preload moves the wall clock alone. libfaketime also wraps
    # the thread library's timed waits, and the title bar's libraries on
    # Wayland (glib, through libdecor's plugin) then meet a futex error at exit
    # in a sanitizer build; nor does Debian 12's fake a 32-bit program's 64-bit
    # time. It is kept for a clock that runs faster, which only it can do.
    preload = None if speed else realtime_preload_for(program)
    if preload:
        return {"LD_PRELOAD": preload, "BINCLOCK_REALTIME_START": str(calendar.timegm((2026, 12, 15) + tuple(at)))}
    if reads_time64_on_32_bits(program):
        return time_zone_showing(program, at, speed)
    moment = "@2026-12-15 %02d:%02d:%02d" % tuple(at) + (" x%d" % speed if speed else "")
    return {"LD_PRELOAD": faketime_library(program), "FAKETIME": moment, "DONT_FAKE_MONOTONIC": "1"}


def reads_time64_on_32_bits(program):
    """Whether a 32-bit program reads the clock through the C library's 64-bit-time
    calls, which Debian 12's libfaketime does not fake. Asked each time: one
    installed path may hold the program of each architecture in turn."""
    symbols = subprocess.run([nm_for(program), "-D", program], stdout=subprocess.PIPE, text=True,
                             timeout=60).stdout
    return "__clock_gettime64" in symbols


def realtime_preload_for(program):
    """The tests' own preload that sets the wall clock (support/realtime_offset.cpp) of the
    program's architecture: the one ctest names for the preset under test, else one a
    preset without a sanitizer built (a sanitizer's run time loads into no other
    program); None where there is none."""
    machine = elf_machine(program)
    named = os.environ.get("REALTIME_OFFSET")
    if named and os.path.exists(named) and elf_machine(named) == machine:
        return named
    for path in sorted(glob.glob(os.path.join(ROOT, "build", "*", "tests", "librealtime_offset.so"))):
        if elf_machine(path) == machine and not sanitized(path):
            return path
    return None


def time_zone_showing(program, at, speed):
    """The local time `at` from a time zone that far from UTC, as the Windows program's
    time is set: it runs on from the moment this is asked, not from the program's start,
    and at the real pace only."""
    if speed:
        raise AssertionError("%s reads 64-bit time, which libfaketime cannot speed up" % program)
    from .sessions import tz_showing  # sessions builds on this module
    return {"TZ": tz_showing(*at)}


@functools.lru_cache(maxsize=None)
def _cairo_plugin_folder(machine):
    plugin = "/usr/lib/%s/libdecor/plugins-1/libdecor-cairo.so" % ARCHITECTURES[machine][1]
    if not os.path.exists(plugin):
        return None
    folder = tempfile.mkdtemp(prefix="binclock-libdecor-")
    os.chmod(folder, 0o755)
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    os.symlink(plugin, os.path.join(folder, os.path.basename(plugin)))
    return folder


def title_bar_plugin_env(program):
    """libdecor's plugin folder (LIBDECOR_PLUGIN_DIR) as one holding only its cairo
    plugin of the program's architecture, where that is installed: the title bar the
    tests read is that plugin's, whichever others are installed (Debian 13's libdecor
    takes its GTK plugin first, which draws a bar of its own)."""
    folder = _cairo_plugin_folder(elf_machine(program))
    return {"LIBDECOR_PLUGIN_DIR": folder} if folder else {}


def program_env(base, program, at=None, **extra):
    """`base` (a display's environment) with the sanitizer settings, the cairo title
    bar on Wayland, the program's time set to `at` if given, and `extra` last."""
    env = dict(base, **SANITIZER_ENV)
    if "WAYLAND_DISPLAY" in base:
        env.update(title_bar_plugin_env(program))
    if at:
        env.update(faked_time_env(program, at))
    env.update(extra)
    return env


def fail_write_env(line):
    """Fails the write of the line-th line end through the preloaded library the tests build."""
    library = os.environ.get("FAIL_WRITE")
    if not library:
        raise AssertionError("FAIL_WRITE names no library: run the tests through ctest")
    return {"LD_PRELOAD": library, "BINCLOCK_FAIL_WRITE": str(line)}


class RunningClock:
    """The program with its standard output read on a thread, each CR LF time-stamped.
    held() stops it while a picture is read: what it showed then stays, whatever
    the machine's speed."""

    def __init__(self, command, env, stdout=subprocess.PIPE):
        self.started = time.monotonic()
        # The seconds the program was held while its clock ran on (no preload to stop it).
        self.lost_seconds = 0.0
        self._held_nanoseconds = 0
        self._held = None
        # The preload stops the clock of the program's own code; under Wine it moves every
        # reading, and Wine's own waits would not stand still.
        self.clock_stands_still = ("realtime_offset" in env.get("LD_PRELOAD", "")
                                   and "BINCLOCK_REALTIME_ANY_CALLER" not in env)
        if self.clock_stands_still:
            self._held = tempfile.NamedTemporaryFile(prefix="binclock-held-")
            self._held.write(struct.pack("=q", 0))
            self._held.flush()
            os.chmod(self._held.name, 0o644)  # for a program run as another user
            env = dict(env, BINCLOCK_REALTIME_HELD=self._held.name)
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                                        stderr=subprocess.PIPE)
        self.output = bytearray()
        self.line_times = []
        self._changed = threading.Condition()
        self._readers = []
        if stdout == subprocess.PIPE:
            self._readers.append(threading.Thread(target=self._read_output, daemon=True))
        self.errors = bytearray()
        self._readers.append(threading.Thread(target=self._read_errors, daemon=True))
        for reader in self._readers:
            reader.start()

    def _read_output(self):
        fd = self.process.stdout.fileno()
        while True:
            select.select([fd], [], [])
            # Read under the lock: whoever holds it sees every byte taken from the pipe counted.
            with self._changed:
                chunk = os.read(fd, 4096)
                if not chunk:
                    self._changed.notify_all()
                    return
                now = time.monotonic()
                for byte in chunk:
                    self.output.append(byte)
                    if self.output.endswith(b"\r\n"):
                        self.line_times.append(now)
                self._changed.notify_all()

    def _read_errors(self):
        for chunk in iter(lambda: self.process.stderr.read1(4096), b""):
            self.errors.extend(chunk)

    def wait_lines(self, count, seconds=15):
        """Waits until `count` line ends have arrived; False if the program ended or time ran out."""
        deadline = time.monotonic() + seconds
        with self._changed:
            while len(self.line_times) < count:
                left = deadline - time.monotonic()
                if left <= 0 or (self.process.poll() is not None and not self._readers[0].is_alive()):
                    return False
                self._changed.wait(min(left, 0.1))
        return True

    def _stopped(self):
        """Whether every thread of the program is stopped (or it has ended)."""
        try:
            tasks = os.listdir("/proc/%d/task" % self.process.pid)
            states = []
            for task in tasks:
                with open("/proc/%d/task/%s/stat" % (self.process.pid, task)) as stat:
                    states.append(stat.read().rsplit(")", 1)[1].split()[0])
        except OSError:
            return True
        return all(state in "TtZX" for state in states)

    def _unread(self):
        """Bytes the program wrote that the reader has not taken yet."""
        if not self.process.stdout or self.process.stdout.closed:
            return 0
        return struct.unpack("i", fcntl.ioctl(self.process.stdout.fileno(), termios.FIONREAD, b"\0" * 4))[0]

    @contextlib.contextmanager
    def held(self, seconds=10):
        """The program stopped (SIGSTOP, every thread) with every line it wrote
        counted in line_times, until the block ends; then it goes on, its wall
        clock and pauses set back by the time held where the tests' preload
        runs it (else that time is added to lost_seconds)."""
        began = time.monotonic()
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGSTOP)
        try:
            wait_until(self._stopped, seconds, "the program to stop")
            with self._changed:
                while self._readers and self._readers[0].is_alive() and self._unread():
                    self._changed.wait(0.05)
            yield
        finally:
            span = time.monotonic() - began
            if self.clock_stands_still:
                self._held_nanoseconds += int(span * 1e9)
                os.pwrite(self._held.fileno(), struct.pack("=q", self._held_nanoseconds), 0)
            else:
                self.lost_seconds += span
            if self.process.poll() is None:
                self.process.send_signal(signal.SIGCONT)

    def wait_exit(self, seconds=15):
        code = self.process.wait(seconds)
        for reader in self._readers:
            reader.join(5)
        for stream in (self.process.stdout, self.process.stderr):
            if stream:
                stream.close()
        if self._held:
            self._held.close()
        return code

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.wait_exit()


def wait_until(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.002)
