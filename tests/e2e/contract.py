"""The behaviour a user sees of either program, as test methods over a session
(harness/sessions.py). A test class mixes ClockContract into unittest.TestCase and
enters its session in setUpClass as `cls.session`.

Where the program's code runs in an emulator a start takes minutes, so only
the lean set runs there: a face read back pixel by pixel at a chosen time, keys
that must not count and one that must, closing the window, unwritable standard
output. Every other test needs a session that starts the program quickly.
"""

import math
import re
import subprocess
import tempfile
import time

from harness.blocks import next_face
from harness.displays import TITLE
from harness.evidence import keep_failed_face
from harness.face import seconds_of_day

CYCLE = b"\r\n" * 3
REPORT = re.compile(rb"Runtime error 101 at 0x([0-9A-F]{8})\r\n((?:  0x[0-9A-F]{8}\r\n)+)\r\n")


def lean(test):
    """Marks a test of the lean set, which runs in every session."""
    test.lean = True
    return test


class ClockContract:
    session = None
    last_picture = None  # the picture next_face_and_cycle read last

    def setUp(self):
        method = getattr(self, self._testMethodName)
        if self.session.emulated and not getattr(method, "lean", False):
            self.skipTest("the program's code is emulated here: the lean set covers it")

    # --- steps ---

    def start(self, at=None, **popen):
        clock = self.session.start(at, **popen)
        self.addCleanup(clock.stop)
        return clock

    def wait_exit(self, clock):
        return clock.wait_exit(self.session.start_seconds)

    def window_of(self, clock):
        return self.session.window_of(clock)

    def next_face(self, clock, window):
        """The face of the next cycle to end that could be read whole."""
        return self.next_face_and_cycle(clock, window)[0]

    def next_face_and_cycle(self, clock, window):
        """The face of the next cycle to end that could be read whole, and that cycle's number;
        the picture read stays at hand for assert_face_of_time."""
        def capture():
            self.last_picture = self.session.capture(window)
            return self.last_picture
        return next_face(clock, capture, seconds=self.session.start_seconds)

    def assert_whole_cycles(self, clock):
        self.assertGreater(len(clock.output), 0)
        self.assertEqual(bytes(clock.output), CYCLE * (len(clock.output) // len(CYCLE)))

    def assert_face_of_time(self, face, at, launched):
        """The first picture shows the chosen time, later by at most as long as the start took."""
        late = (seconds_of_day(face) - seconds_of_day(at)) % 86400
        if late > time.monotonic() - launched + 1:
            kept = keep_failed_face(self.last_picture, 1, at) if self.last_picture else "no picture read"
            self.fail("the face shows %r, not %r or a little later\n%s" % (face, at, kept))

    # --- the lean set ---

    @lean
    def test_a_chosen_time_shows_and_only_keys_that_count_end_it(self):
        at = (9, 5, 3)
        launched = time.monotonic()
        clock = self.start(at)
        window = self.window_of(clock)
        self.assertEqual(self.session.title_of(window), TITLE)
        self.assert_face_of_time(self.next_face(clock, window), at, launched)

        # Alt alone and F10 must not leave the window in menu mode either: the key after them counts.
        self.session.press(window, "shift", "ctrl", "alt", "Caps_Lock", "Caps_Lock", "F10", "F11", "F12", "alt+a",
                           "ctrl+alt+Insert")
        lines = len(clock.line_times)
        self.assertTrue(clock.wait_lines(lines + 6, self.session.start_seconds),
                        "a key that should not count ended the clock")
        self.assertIsNone(clock.process.poll())

        self.session.press(window, "Insert")
        self.assertEqual(self.wait_exit(clock), 0)
        self.assert_whole_cycles(clock)
        self.assertEqual(bytes(clock.errors), b"")

    @lean
    def test_closing_the_window_ends_it_with_zero(self):
        clock = self.start()
        window = self.window_of(clock)
        self.assertTrue(clock.wait_lines(3, self.session.start_seconds))
        self.session.close(window)
        self.assertEqual(self.wait_exit(clock), 0)
        self.assert_whole_cycles(clock)
        self.assertEqual(bytes(clock.errors), b"")

    @lean
    def test_unwritable_standard_output_ends_with_101(self):
        with open("/dev/full", "wb") as full:
            clock = self.start(stdout=full)
            self.assertEqual(self.wait_exit(clock), 101)
        self.assertEqual(bytes(clock.errors), b"")

    # --- the full set ---

    def test_faces_over_midnight_step_by_one_or_two_seconds(self):
        launched = time.monotonic()
        clock = self.start((23, 59, 57))
        window = self.window_of(clock)
        # An ordinary desktop: the maximised window gives the larger drawing area.
        self.assertTrue(self.session.is_maximised(window))

        faces = [self.next_face_and_cycle(clock, window)]
        self.assert_face_of_time(faces[0][0], (23, 59, 57), launched)
        while faces[-1][0][0] == 23:
            self.assertLess(len(faces), 20, faces)
            faces.append(self.next_face_and_cycle(clock, window))
        self.assertEqual(faces[-1][0][:2], (0, 0), faces)
        # Each cycle moves the time on by one second, now and then by two (and by the
        # time the program was held, where its clock could not stand still with it).
        lost = math.ceil(clock.lost_seconds)
        for (before, first), (after, last) in zip(faces, faces[1:]):
            step = (seconds_of_day(after) - seconds_of_day(before)) % 86400
            self.assertTrue(last - first <= step <= 2 * (last - first) + lost, faces)

        self.session.press(window, "a")
        self.assertEqual(self.wait_exit(clock), 0)
        self.assert_whole_cycles(clock)
        self.assertEqual(bytes(clock.errors), b"")

    def test_chosen_times_show_with_their_leading_zeros(self):
        for at in ((0, 0, 0), (10, 10, 10), (23, 59, 30)):
            with self.subTest(at=at):
                launched = time.monotonic()
                clock = self.start(at)
                window = self.window_of(clock)
                self.assert_face_of_time(self.next_face(clock, window), at, launched)
                self.session.press(window, "Escape")
                self.assertEqual(self.wait_exit(clock), 0)

    def test_a_key_pressed_during_a_pause_ends_it_when_that_pause_is_over(self):
        clock = self.start()
        window = self.window_of(clock)
        self.assertTrue(clock.wait_lines(6, self.session.start_seconds))
        # Right after a cycle's last line its pause begins: no new picture follows the key.
        # The key goes in while the program is held in that pause, however long it takes.
        while True:
            self.assertTrue(clock.wait_lines(len(clock.line_times) // 3 * 3 + 3, self.session.start_seconds))
            with clock.held():
                lines = len(clock.line_times)
                if lines % 3 == 0:
                    self.session.press(window, "F1")
                    break
        self.assertEqual(self.wait_exit(clock), 0)
        self.assertIn(len(clock.line_times), (lines, lines + 3))
        self.assert_whole_cycles(clock)

    def test_tab_with_shift_ends_it_as_tab_does(self):
        # With Shift held the key gives a symbol of its own, one that names no character; it types a tab all the same.
        clock = self.start()
        window = self.window_of(clock)
        self.assertTrue(clock.wait_lines(3, self.session.start_seconds))
        self.session.press(window, "shift+Tab")
        self.assertEqual(self.wait_exit(clock), 0)

    def test_closed_standard_output_ends_with_101(self):
        closed = subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh", *self.session.command()], env=self.session.env(),
                                stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=self.session.start_seconds)
        self.assertEqual(closed.returncode, 101)
        self.assertEqual(closed.stderr, b"")

    def test_a_reader_that_goes_away_ends_it_with_101(self):
        with subprocess.Popen(self.session.command(), env=self.session.env(), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE) as clock:
            self.addCleanup(lambda: clock.poll() is None and clock.kill())
            self.assertEqual(clock.stdout.read(6), CYCLE)
            clock.stdout.close()
            self.assertEqual(clock.wait(self.session.start_seconds), 101)
            self.assertEqual(clock.stderr.read(), b"")

    def test_a_failed_write_is_reported_at_the_check_of_its_row(self):
        """A failed write of any row's line end: the report's first address is the return address
        of that row's output check, in DrawDigitRow and the same for every row; then the chain of
        callers follows, and the cycle's call of the row is on it."""
        checks = set()
        for line in (1, 2, 3, 4, 6):
            with self.subTest(line=line):
                with tempfile.TemporaryFile() as output:
                    clock = self.start(stdout=output, fail_write=line)
                    self.assertEqual(self.wait_exit(clock), 101)
                    output.seek(0)
                    written = output.read()
                self.assertEqual(bytes(clock.errors), b"")
                before, report = written[:2 * (line - 1)], written[2 * (line - 1):]
                self.assertEqual(before, b"\r\n" * (line - 1))
                match = REPORT.fullmatch(report)
                self.assertTrue(match, report)
                first = int(match.group(1), 16)
                chain = [int(address, 16) for address in re.findall(rb"  0x([0-9A-F]{8})\r\n", match.group(2))]
                self.assertEqual(chain[0], first, report)
                self.assertEqual(self.session.function_of(first), "DrawDigitRow(int, unsigned short)", report)
                if self.session.walks_callers:
                    self.assertIn("ProgramMain()", [self.session.function_of(address) for address in chain[1:]],
                                  report)
                checks.add(first)
        self.assertEqual(len(checks), 1, ["0x%08X" % address for address in checks])
