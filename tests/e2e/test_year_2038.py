"""The real Linux program read across the end of 32-bit time, 2038-01-19
03:14:08 UTC, the first second a signed 32-bit time_t cannot hold: its face
must read right on both sides, with nothing said on standard error. Each preset
runs its own program, an ARM one under emulation; its wall clock is moved by
the tests' own preload (support/realtime_offset.cpp), which also moves the
64-bit-time calls of a 32-bit program. Given BINCLOCK_EXE, the Windows program
runs instead, under 64-bit Wine, whose own clock calls the preload moves.

    BINCLOCK         the program (default build/linux/binclock)
    BINCLOCK_EXE     a 64-bit build of the Windows program, to run instead
    REALTIME_OFFSET  the preload that moves its wall clock (ctest sets it)
"""

import math
import os
import sys
import time
import unittest

from e2e.contract import ClockContract
from harness import ROOT, wine
from harness.face import seconds_of_day
from harness.sessions import LinuxSession, WineSession

BINARY = os.environ.get("BINCLOCK", os.path.join(ROOT, "build", "linux", "binclock"))
EXE = os.environ.get("BINCLOCK_EXE")
END_OF_32_BIT_TIME = 2 ** 31  # 2038-01-19 03:14:08 UTC
BOUNDARY = (3, 14, 8)


def wall_clock_at(epoch_seconds):
    """The environment that starts the program's wall clock at that moment: at its own
    first reading, or under Wine, whose libraries read it for the program, at the first."""
    library = os.environ.get("REALTIME_OFFSET")
    if not library:
        raise AssertionError("REALTIME_OFFSET names no library: run the tests through ctest")
    env = {"LD_PRELOAD": library, "BINCLOCK_REALTIME_START": str(epoch_seconds)}
    if EXE:
        env["BINCLOCK_REALTIME_ANY_CALLER"] = "1"
    return env


class Year2038Test(unittest.TestCase):
    # The contract's steps, without its tests.
    start = ClockContract.start
    window_of = ClockContract.window_of
    wait_exit = ClockContract.wait_exit
    next_face_and_cycle = ClockContract.next_face_and_cycle
    assert_whole_cycles = ClockContract.assert_whole_cycles

    @classmethod
    def setUpClass(cls):
        if not EXE:
            cls.session = cls.enterClassContext(LinuxSession(BINARY))
            return
        if not os.path.exists(EXE):
            raise unittest.SkipTest("no program at %s" % EXE)
        # The preload is of this machine's architecture: it goes only into the 64-bit Wine.
        if wine.pe_machine(EXE) != wine.AMD64:
            raise unittest.SkipTest("%s is not the 64-bit build" % EXE)
        reason = wine.why_cannot_run(wine.loader_for(EXE))
        if reason:
            raise unittest.SkipTest(reason)
        cls.session = cls.enterClassContext(WineSession(os.path.abspath(EXE)))

    def test_the_face_reads_right_across_the_end_of_32_bit_time(self):
        # TZ=UTC (the session's), so the face shows UTC.
        launched = time.monotonic()
        clock = self.start(**wall_clock_at(END_OF_32_BIT_TIME - 3))
        window = self.window_of(clock)
        faces = [self.next_face_and_cycle(clock, window)]
        first = faces[0][0]
        late = seconds_of_day(first) - seconds_of_day((3, 14, 5))
        self.assertTrue(0 <= late <= time.monotonic() - launched + 1, faces)
        if first >= BOUNDARY:
            self.fail("the start took too long to see the face before the boundary: %r" % faces)
        while faces[-1][0] < (3, 14, 10):
            faces.append(self.next_face_and_cycle(clock, window))
            # Each cycle moves the time on by one second, now and then by two: a clock
            # that cannot read the time past the boundary stands still at 03:14:07.
            (before, first_cycle), (after, last_cycle) = faces[-2:]
            step = seconds_of_day(after) - seconds_of_day(before)
            lost = math.ceil(clock.lost_seconds)  # held with its clock running on (under Wine)
            self.assertTrue(last_cycle - first_cycle <= step <= 2 * (last_cycle - first_cycle) + lost,
                            "%r; standard error: %r" % (faces, bytes(clock.errors)))

        self.session.press(window, "a")
        self.assertEqual(self.wait_exit(clock), 0)
        self.assert_whole_cycles(clock)
        self.assertEqual(bytes(clock.errors), b"")


if __name__ == "__main__":
    outcome = unittest.main(verbosity=2, exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    # Nothing ran because this machine cannot run the program: tell the test runner it was skipped.
    sys.exit(77 if outcome.skipped and outcome.testsRun <= len(outcome.skipped) else 0)
