"""Measures the clock side by side with the floor program and writes bench/RESULTS.md.

Figures: one picture on the memory driver (Google Benchmark); for the real
programs, each in a virtual X server of its own, the cycle period and its
overhead d = period - 1000 ms (median and p99), CPU time per cycle in the
steady state, peak RSS and the time from start to the first line. Everything
of one table runs at the same time, so that a noisy machine shifts all of it
alike.
"""

import argparse
import datetime
import glob
import json
import os
import platform
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from clockface import RunningClock, VirtualDisplay, capture_window, decode_face, find_window  # noqa: E402
from wine import WinePrefix, emulator_of, loader_for, why_cannot_run  # noqa: E402

NATIVE = os.path.join(ROOT, "build", "linux", "binclock")
WINDOWS = os.path.join(ROOT, "build", "win32", "binclock.exe")
WINDOWS_64 = os.path.join(ROOT, "build", "win64", "binclock.exe")
FLOOR = os.path.join(ROOT, "build", "bench", "bench", "floor")
PICTURE = os.path.join(ROOT, "build", "bench", "bench", "picture_bench")
SIZES = ((800, 600), (1920, 1080), (3840, 2160))
WARM_UP_CYCLES = 5


def cpu_nanoseconds(pid):
    """Time on a CPU, user and system, of every thread of the process."""
    total = 0
    for path in glob.glob("/proc/%d/task/*/schedstat" % pid):
        try:
            with open(path) as stat:
                total += int(stat.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that just ended
    return total


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


class Subject:
    """One program under measurement."""

    def __init__(self, name, command, env, canvas_bytes=0):
        self.name = name
        self.canvas_bytes = canvas_bytes
        self.clock = RunningClock(command, env)
        self.pid = self.clock.process.pid
        self.cpu_after = {}  # cycles ended -> CPU nanoseconds then

    def sample(self, last_cycle):
        """Takes the CPU time once per cycle, during the pause after it, when it does not change."""
        ended = len(self.clock.line_times) // 3
        if WARM_UP_CYCLES <= ended <= last_cycle and ended not in self.cpu_after:
            self.cpu_after[ended] = cpu_nanoseconds(self.pid)
        return ended >= last_cycle

    def figures(self, last_cycle):
        ends = self.clock.line_times[2::3][:last_cycle]
        periods = [b - a for a, b in zip(ends[WARM_UP_CYCLES - 1:], ends[WARM_UP_CYCLES:])]
        overheads = [(period - 1.0) * 1000 for period in periods]
        cpu = [(self.cpu_after[n + 1] - self.cpu_after[n]) / 1e6 for n in sorted(self.cpu_after)
               if n + 1 in self.cpu_after]
        return {
            "name": self.name,
            "cycles": len(periods),
            "d_median_ms": statistics.median(overheads),
            "d_p99_ms": percentile(overheads, 0.99),
            "cpu_ms_per_cycle": statistics.median(cpu),
            "cpu_p90_ms": percentile(cpu, 0.9),
            "peak_rss_mib": peak_rss_kib(self.pid) / 1024,
            "canvas_mib": self.canvas_bytes / 2 ** 20,
            "first_line_ms": (self.clock.line_times[0] - self.clock.started) * 1000,
        }


def measure(subjects, cycles):
    last = cycles + WARM_UP_CYCLES
    deadline = time.monotonic() + last * 1.5 + 60
    while not all([subject.sample(last) for subject in subjects]):
        if time.monotonic() > deadline or any(s.clock.process.poll() is not None for s in subjects):
            raise RuntimeError("a program stopped or stalled: %r" % [bytes(s.clock.errors) for s in subjects])
        time.sleep(0.005)
    results = [subject.figures(last) for subject in subjects]
    for subject in subjects:
        subject.clock.stop()
    return results


def startup_ms(display, runs=5):
    """Start to first line of the program alone on its display: the median of a few starts."""
    times = []
    for _ in range(runs):
        clock = RunningClock([NATIVE], display.env())
        if not clock.wait_lines(1, 30):
            raise RuntimeError("no first line: %r" % bytes(clock.errors))
        times.append((clock.line_times[0] - clock.started) * 1000)
        clock.stop()
    return statistics.median(times)


def run_native(cycles):
    displays = [VirtualDisplay(width, height, window_manager=False).__enter__() for width, height in SIZES]
    try:
        subjects = [Subject("floor", [FLOOR], dict(os.environ))]
        for display, (width, height) in zip(displays, SIZES):
            subjects.append(Subject("binclock %dx%d" % (width, height), [NATIVE], display.env(),
                                    width * height * 4))
        # Check the pictures are right while they are measured.
        for subject, display in zip(subjects[1:], displays):
            subject.clock.wait_lines(3)
            decode_face(capture_window(find_window(display, subject.pid), display.name))
        results = measure(subjects, cycles)
        # Start-up is measured one program at a time: started together, they would wait for each other.
        for result, display in zip(results[1:], displays):
            result["first_line_ms"] = startup_ms(display)
        return results
    finally:
        for display in displays:
            display.__exit__(None, None, None)


def windows_program():
    """The 32-bit program under Wine, or, where this kernel cannot run 32-bit
    code itself (an emulator's figures would be its own), the 64-bit build of
    the same sources under 64-bit Wine."""
    loader = loader_for(WINDOWS) if os.path.exists(WINDOWS) else None
    if loader and not why_cannot_run(loader) and not emulator_of(loader):
        return loader, WINDOWS, "binclock.exe"
    if os.path.exists(WINDOWS_64):
        return loader_for(WINDOWS_64), WINDOWS_64, "binclock.exe, 64-bit build"
    return None


def run_wine(cycles, loader, program, label):
    width, height = 1920, 1080
    # Building the prefix is not part of the figures.
    with VirtualDisplay(width, height, window_manager=True) as display, WinePrefix(loader, display.env()) as prefix:
        env = prefix.env()
        subjects = [Subject("floor", [FLOOR], dict(os.environ)),
                    Subject("%s %dx%d under Wine" % (label, width, height), [loader, program], env,
                            width * height * 4)]
        results = measure(subjects, cycles)
    return results


def run_picture():
    output = subprocess.run([PICTURE, "--benchmark_format=json", "--benchmark_repetitions=5",
                             "--benchmark_report_aggregates_only=true"], stdout=subprocess.PIPE, check=True,
                            text=True).stdout
    return [(entry["run_name"].replace("OnePicture/", "").replace("/", "x"), entry["real_time"])
            for entry in json.loads(output)["benchmarks"] if entry["aggregate_name"] == "median"]


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return "%d cores, %s, %s %s" % (os.cpu_count(), model, platform.system(), platform.release())


def check(label, value, limit, unit):
    verdict = "met" if value <= limit else "MISSED by %.3f %s" % (value - limit, unit)
    return "| %s | %.3f %s | ≤ %s %s | %s |" % (label, value, unit, limit, unit, verdict)


def table(results):
    lines = ["| program | cycles | d median (ms) | d p99 (ms) | CPU per cycle, median (ms) | CPU p90 (ms) | "
             "peak RSS (MiB) | canvas (MiB) | start to first line (ms) |",
             "|---|---|---|---|---|---|---|---|---|"]
    for r in results:
        lines.append("| %s | %d | %.3f | %.3f | %.4f | %.4f | %.1f | %.1f | %.1f |" % (
            r["name"], r["cycles"], r["d_median_ms"], r["d_p99_ms"], r["cpu_ms_per_cycle"], r["cpu_p90_ms"],
            r["peak_rss_mib"], r["canvas_mib"], r["first_line_ms"]))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cycles", type=int, default=40)
    parser.add_argument("--no-wine", action="store_true")
    args = parser.parse_args()

    started = datetime.datetime.now(datetime.timezone.utc)
    pictures = run_picture()
    native = run_native(args.cycles)
    windows = None if args.no_wine else windows_program()
    wine = run_wine(args.cycles, *windows) if windows else None

    floor, by_size = native[0], {r["name"]: r for r in native[1:]}
    mid, small, large = (by_size["binclock %dx%d" % size] for size in (SIZES[1], SIZES[0], SIZES[2]))
    targets = ["| target | measured | limit | verdict |", "|---|---|---|---|"]
    for name, microseconds in pictures:
        targets.append(check("one picture, memory driver, %s" % name, microseconds, 20, "µs"))
    targets.append(check("d − floor, median, 1920x1080", mid["d_median_ms"] - floor["d_median_ms"], 0.15, "ms"))
    targets.append(check("d at 3840x2160 − d at 800x600, median", large["d_median_ms"] - small["d_median_ms"],
                         0.1, "ms"))
    for r in native[1:]:
        targets.append(check("CPU − floor CPU per cycle (medians), %s" % r["name"],
                             r["cpu_ms_per_cycle"] - floor["cpu_ms_per_cycle"], 0.05, "ms"))
        targets.append(check("peak RSS − canvas, %s" % r["name"], r["peak_rss_mib"] - r["canvas_mib"], 8, "MiB"))
        targets.append(check("start to first line, %s" % r["name"], r["first_line_ms"], 50, "ms"))
    if wine:
        targets.append(check("Wine: d − floor, median", wine[1]["d_median_ms"] - wine[0]["d_median_ms"], 2, "ms"))

    report = ["# Benchmark results", "",
              "- date: %s" % started.strftime("%Y-%m-%d %H:%M UTC"),
              "- machine: %s" % machine(),
              "- command: `bench/run.sh`" + (" " + " ".join(sys.argv[1:]) if sys.argv[1:] else ""),
              "", "## Targets", ""] + targets + [
              "", "## One picture on the memory driver (median of 5 repetitions)", "",
              "| drawing area | time (µs) |", "|---|---|"] + [
              "| %s | %.2f |" % picture for picture in pictures] + [
              "", "## Native programs, run side by side", ""] + table(native)
    if wine:
        report += ["", "## Under Wine, beside its own floor run", ""] + table(wine)
    report += ["", "d is the cycle period less the 1000 ms pause. CPU per cycle is user and system time of all "
               "threads, from /proc/PID/task/*/schedstat, read in the pause after every cycle from cycle %d "
               "on, so start-up is not spread over the cycles; the median and the 90th percentile of those "
               "per-cycle figures are shown. Start to first line runs from the process start to the first CR LF on its pipe; for the "
               "native programs it is the median of five starts of each alone, after the side-by-side run."
               % WARM_UP_CYCLES]
    text = "\n".join(report) + "\n"
    print(text)
    # The soak's figures and the written analysis below them are kept.
    results_path = os.path.join(HERE, "RESULTS.md")
    kept = ""
    if os.path.exists(results_path):
        with open(results_path) as old:
            previous = old.read()
        starts = [previous.index(heading) for heading in ("\n## Soak", "\n## Analysis") if heading in previous]
        kept = previous[min(starts):] if starts else ""
    with open(results_path, "w") as out:
        out.write(text + kept)


if __name__ == "__main__":
    main()
