"""End-to-end tests of the Linux program under shortage, by failure injection:
the N-th allocation, the N-th new descriptor, or writes refused for a moment,
made to fail by a preloaded library of the tests (tests/support/fail_nth.cpp).
For every N the program ends by its own exit code with one line naming the
shortage, or runs on; never by a signal, never with another reason.

    BINCLOCK     the program (default build/linux/binclock)
    FAIL_NTH     the preloaded library (ctest hands it over)
"""

import concurrent.futures
import os
import re
import subprocess
import tempfile
import unittest

from harness import ROOT
from harness.binaries import is_foreign, sanitized
from harness.program import RunningClock
from harness.sessions import LinuxSession, WaylandSession

BINARY = os.environ.get("BINCLOCK", os.path.join(ROOT, "build", "linux", "binclock"))
NOT_IN_GRAPHICS_MODE = b"Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)"
# Line ends of two cycles: three rows a second.
TWO_CYCLES = 6
# Every N is tried up to this many; past it, one in every STRIDE, so that a
# sweep stays within a minute or so.
EVERY_N_UP_TO = 400
STRIDE = 37
# Runs at once: enough to keep the sweep short, few enough to leave the machine to others.
AT_ONCE = 4
# A bound for a run that neither ends nor draws: it is hung, however busy the machine.
HUNG_SECONDS = 120


def sweep(count):
    """The N to try for `count` requests a whole run makes, and one past them."""
    return list(range(1, min(count, EVERY_N_UP_TO) + 2)) + list(range(EVERY_N_UP_TO + 2, count + 2, STRIDE))


class Injected:
    """One run of the program with one failure made, to its end or two cycles past it."""

    def __init__(self, session, **settings):
        library = os.environ.get("FAIL_NTH")
        if not library:
            raise AssertionError("FAIL_NTH names no library: run the tests through ctest")
        self.counts_file = tempfile.NamedTemporaryFile(prefix="binclock-counts-")
        env = session.env(LD_PRELOAD=library, BINCLOCK_COUNTS=self.counts_file.name,
                          **{name: str(value) for name, value in settings.items()})
        self.clock = RunningClock(session.command(), env)
        self.ran_on = self.clock.wait_lines(TWO_CYCLES, HUNG_SECONDS)
        self.hung = not self.ran_on and self.clock.process.poll() is None
        if self.ran_on or self.hung:
            self.clock.process.terminate()
        self.code = self.clock.wait_exit(HUNG_SECONDS)
        self.errors = bytes(self.clock.errors)
        self.output = bytes(self.clock.output)
        self.counts = self._counts()
        self.counts_file.close()

    def _counts(self):
        with open(self.counts_file.name) as text:
            found = re.match(r"allocations (\d+) descriptors (\d+) injected (\d)", text.read())
        return {"allocations": int(found[1]), "descriptors": int(found[2]), "injected": found[3] == "1"} if found else {}


class ShortageSweeps:
    """The sweeps, alike on every display; a subclass names its session."""

    # What a line naming a shortage of each kind says.
    SHORTAGE = {"BINCLOCK_FAIL_ALLOC": rb"(not enough memory|Cannot allocate memory)",
                "BINCLOCK_FAIL_FD": rb"Too many open files"}

    @classmethod
    def setUpClass(cls):
        if is_foreign(BINARY):
            raise unittest.SkipTest("the program runs under an emulator here")
        if sanitized(BINARY):
            raise unittest.SkipTest("a sanitizer brings an allocator of its own, which the preload cannot fail")
        cls.session = cls.enterClassContext(cls.make_session())

    def whole_run(self):
        """The requests a run makes through two cycles, counted by the preload alone."""
        run = Injected(self.session)
        self.assertTrue(run.ran_on, run.errors)
        self.assertEqual(run.errors, b"")
        return run.counts

    def check(self, setting, n, run):
        where = "%s=%d: exit %r, %r" % (setting, n, run.code, run.errors)
        self.assertFalse(run.hung, where)
        if run.ran_on and run.code in (-15, 0):
            # Terminated by us after two cycles; what it said meanwhile may only name the shortage.
            for line in filter(None, run.errors.split(b"\r\n")):
                self.assertRegex(line, b"^binclock: .*" + self.SHORTAGE[setting], where)
            return
        # Ended by its own code: before two cycles, or after them where the failing
        # request came later than in the counted run (a busy machine stops it later).
        self.assertIn(run.code, (0, 1, 101), where)
        lines = run.errors.split(b"\r\n")
        self.assertEqual(lines[-1], b"", where)
        if lines[0].startswith(b"Window creation failed: "):
            self.assertEqual(lines[1:], [NOT_IN_GRAPHICS_MODE, b""], where)
        else:
            self.assertEqual(len(lines), 2, where)
        self.assertRegex(lines[0], self.SHORTAGE[setting], where)

    def run_sweep(self, setting, count):
        ns = sweep(count)
        with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as runs:
            for n, run in zip(ns, runs.map(lambda n: Injected(self.session, **{setting: n}), ns)):
                with self.subTest(n=n):
                    self.check(setting, n, run)

    def test_each_allocation_failing_in_turn(self):
        counts = self.whole_run()
        print("%s: %d allocations through two cycles" % (type(self).__name__, counts["allocations"]))
        self.run_sweep("BINCLOCK_FAIL_ALLOC", counts["allocations"])

    def test_each_new_descriptor_failing_in_turn(self):
        counts = self.whole_run()
        self.run_sweep("BINCLOCK_FAIL_FD", counts["descriptors"])

    def test_writes_refused_for_a_moment_are_waited_on(self):
        # As from a full non-blocking pipe: each seed refuses other writes.
        for seed in (1, 2, 3):
            with self.subTest(seed=seed):
                run = Injected(self.session, BINCLOCK_EAGAIN=seed)
                self.assertTrue(run.ran_on, run.errors)
                self.assertEqual((run.errors, run.output[:TWO_CYCLES * 2]), (b"", b"\r\n" * TWO_CYCLES))


class X11ShortageTest(ShortageSweeps, unittest.TestCase):
    @staticmethod
    def make_session():
        return LinuxSession(BINARY)


class WaylandShortageTest(ShortageSweeps, unittest.TestCase):
    @staticmethod
    def make_session():
        return WaylandSession(BINARY)


if __name__ == "__main__":
    unittest.main(verbosity=2)
