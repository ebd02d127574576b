"""A day of the clock, sped up: 86,400 cycles of the real Linux program with
libfaketime running its clock a hundred times fast.

Records resident memory, open descriptors and threads after the first cycles
and at the end (they must not grow), checks sampled pictures pixel by pixel
against the time they should show, and adds the figures to bench/RESULTS.md.
"""

import argparse
import datetime
import os
import sys
import time

from harness.displays import VirtualDisplay, capture_window, find_window
from harness.face import decode_face, seconds_of_day
from harness.program import RunningClock, faked_time_env

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

NATIVE = os.path.join(ROOT, "build", "linux", "binclock")
START = (23, 59, 0)
SPEED = 100


def usage(pid):
    fields = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            key, _, value = line.partition(":")
            fields[key] = value.split()[0] if value.split() else ""
    return {"rss_kib": int(fields["VmRSS"]), "threads": int(fields["Threads"]),
            "fds": len(os.listdir("/proc/%d/fd" % pid))}


def check_picture(clock, window, display, started):
    """Decodes the window; the clock changes every ten milliseconds, so a capture
    that meets a picture half drawn is taken again."""
    last_error = None
    for _ in range(5):
        before = time.monotonic()
        try:
            shown = decode_face(capture_window(window, display.name))
        except AssertionError as error:
            last_error = error
            continue
        after = time.monotonic()
        expected_from = (seconds_of_day(START) + (before - started) * SPEED) % 86400
        expected_to = (seconds_of_day(START) + (after - started) * SPEED) % 86400
        # Start-up and the capture's own time blur the expected moment by a few clock seconds.
        distance = min((seconds_of_day(shown) - expected_from) % 86400,
                       (expected_from - seconds_of_day(shown)) % 86400)
        if distance > (expected_to - expected_from) % 86400 + 15:
            raise AssertionError("picture shows %02d:%02d:%02d, expected about %s" % (
                shown + (time.strftime("%H:%M:%S", time.gmtime(expected_from)),)))
        return shown
    raise AssertionError("no whole picture in five captures: %s" % last_error)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cycles", type=int, default=86400)
    parser.add_argument("--samples", type=int, default=24)
    args = parser.parse_args()

    began = datetime.datetime.now(datetime.timezone.utc)
    with VirtualDisplay(800, 600, window_manager=False) as display:
        env = display.env(TZ="UTC", **faked_time_env(NATIVE, START, SPEED))
        clock = RunningClock([NATIVE], env)
        started = clock.started
        window = find_window(display, clock.process.pid)
        clock.wait_lines(3 * 10)
        at_start = usage(clock.process.pid)
        pictures = []
        step = max(1, args.cycles // args.samples)
        for cycle in range(step, args.cycles + 1, step):
            if not clock.wait_lines(3 * cycle, 3600):
                raise SystemExit("the clock stopped before cycle %d: %r" % (cycle, bytes(clock.errors)))
            pictures.append(check_picture(clock, window, display, started))
        clock.wait_lines(3 * args.cycles, 3600)
        at_end = usage(clock.process.pid)
        display.xdotool("windowfocus", "--sync", str(window))
        display.xdotool("key", "a")
        code = clock.wait_exit(30)
        elapsed = time.monotonic() - started
        output_ok = bytes(clock.output) == b"\r\n" * len(clock.line_times)

    grew = [key for key in at_start if at_end[key] > at_start[key] + (64 if key == "rss_kib" else 0)]
    report = [
        "## Soak", "",
        "- date: %s" % began.strftime("%Y-%m-%d %H:%M UTC"),
        "- command: `bench/soak.sh`" + (" " + " ".join(sys.argv[1:]) if sys.argv[1:] else ""),
        "- %d cycles in %.0f s real time, the clock running from 23:59:00 at x%d; exit code %d; standard "
        "output %s" % (len(clock.line_times) // 3, elapsed, SPEED, code,
                       "only CR LF" if output_ok else "NOT only CR LF"),
        "- %d sampled pictures checked pixel by pixel against the time they should show, first %02d:%02d:%02d, "
        "last %02d:%02d:%02d" % ((len(pictures),) + pictures[0] + pictures[-1]),
        "", "| | after 10 cycles | at the end |", "|---|---|---|",
        "| resident memory (KiB) | %d | %d |" % (at_start["rss_kib"], at_end["rss_kib"]),
        "| open file descriptors | %d | %d |" % (at_start["fds"], at_end["fds"]),
        "| threads | %d | %d |" % (at_start["threads"], at_end["threads"]),
        "", "Verdict: %s." % ("nothing grew" if not grew else "GREW: " + ", ".join(grew)),
    ]
    text = "\n".join(report) + "\n"
    print(text)
    path = os.path.join(HERE, "RESULTS.md")
    previous = open(path).read() if os.path.exists(path) else "# Benchmark results\n"
    analysis = previous[previous.index("\n## Analysis"):] if "\n## Analysis" in previous else ""
    if "\n## Soak" in previous:
        previous = previous[:previous.index("\n## Soak")]
    elif analysis:
        previous = previous[:previous.index("\n## Analysis")]
    with open(path, "w") as out:
        out.write(previous.rstrip("\n") + "\n\n" + text + analysis)
    if grew or code != 0 or not output_ok:
        sys.exit(1)


if __name__ == "__main__":
    main()
