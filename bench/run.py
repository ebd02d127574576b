"""Measures the clock beside its peers and the floor program and writes bench/RESULTS.md.

Figures: one picture on the memory driver (Google Benchmark); then, side by
side in one run, each in a virtual X server of its own so that the server's
CPU is attributable: the floor program, xclock and dclock (the peers) and
binclock at four screen sizes and at desktop scale 2; beside them the same
program on Wayland, each under a headless compositor of its own, at scale 1
and 2. For each, once a second: its CPU, its server's CPU, the wake-ups of
both and the bytes it writes to an X server; then resident memory and the
time from start to a mapped window. Everything of one table runs at the same
time, so that a noisy machine shifts all of it alike. Last, the Windows
program under Wine at 96 and 192 dpi, each beside its own floor run.
"""

import argparse
import datetime
import glob
import json
import os
import platform
import select
import statistics
import re
import subprocess
import sys
import time

from harness.blocks import face_in_blocks
from harness.displays import HeadlessSway, VirtualDisplay, capture_window, find_window
from harness.program import RunningClock
from harness.wine import WinePrefix, emulator_of, loader_for, why_cannot_run

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

NATIVE = os.path.join(ROOT, "build", "linux", "binclock")
WINDOWS = os.path.join(ROOT, "build", "win32", "binclock.exe")
WINDOWS_64 = os.path.join(ROOT, "build", "win64", "binclock.exe")
FLOOR = os.path.join(ROOT, "build", "bench", "bench", "floor")
PICTURE = os.path.join(ROOT, "build", "bench", "bench", "picture_bench")
SIZES = ((800, 600), (1920, 1080), (3840, 2160), (7680, 4320))
PEER_SIZE = (1920, 1080)
SCALED = 2  # the desktop scale measured beside 1, on every back end
X11_SCALED = "binclock %dx%d at scale %d" % (*PEER_SIZE, SCALED)
WAYLAND = "binclock %dx%d on Wayland at scale %%d" % PEER_SIZE
# At scale 2 no cost may exceed this many times that at scale 1.
SCALED_COST = 1.5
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
            "peak_rss_mib": rss_kib(self.pid, "VmHWM") / 1024,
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


class Watched:
    """One program on an Xvfb of its own, sampled once a second: its CPU, its
    server's CPU, the context switches of both, and what it writes."""

    def __init__(self, name, command, size, binclock=False, lines=False, env=None):
        self.name = name
        self.command = command
        self.binclock = binclock
        self.lines = lines  # writes three line ends a cycle
        self.extra_env = env or {}
        self.display = VirtualDisplay(*size, window_manager=False).__enter__()
        self.server_pid = self.display.server.pid
        self.clock = None
        self.samples = []

    def start(self):
        self.clock = RunningClock(self.command, self.display.env(**self.extra_env))
        self.pid = self.clock.process.pid

    def sample(self):
        now = time.monotonic()
        self.samples.append((now, cpu_nanoseconds(self.pid), cpu_nanoseconds(self.server_pid),
                             context_switches(self.pid), context_switches(self.server_pid),
                             written_bytes(self.pid), len(self.clock.line_times)))

    def figures(self):
        rates = {key: [] for key in ("cpu", "server_cpu", "wakeups", "server_wakeups", "bytes")}
        for (t0, cpu0, scpu0, cs0, scs0, w0, l0), (t1, cpu1, scpu1, cs1, scs1, w1, l1) in zip(
                self.samples, self.samples[1:]):
            seconds = t1 - t0
            rates["cpu"].append((cpu1 - cpu0) / 1e6 / seconds)
            rates["server_cpu"].append((scpu1 - scpu0) / 1e6 / seconds)
            rates["wakeups"].append((cs1 - cs0) / seconds)
            rates["server_wakeups"].append((scs1 - scs0) / seconds)
            # The line ends go to standard output, two bytes each; everything else goes to the X server.
            rates["bytes"].append((w1 - w0 - 2 * (l1 - l0)) / seconds)
        first, last = self.samples[0], self.samples[-1]
        result = {"name": self.name, "seconds": last[0] - first[0],
                  "rss_mib": rss_kib(self.pid, "VmRSS") / 1024, "peak_rss_mib": rss_kib(self.pid, "VmHWM") / 1024}
        for key, values in rates.items():
            result[key] = statistics.median(values)
            result[key + "_spread"] = (percentile(values, 0.1), percentile(values, 0.9))
        cycles = (last[6] - first[6]) / 3
        if self.lines and cycles:
            result["bytes_per_cycle"] = (last[5] - first[5] - 2 * (last[6] - first[6])) / cycles
            ends = self.clock.line_times[2::3]
            periods = [b - a for a, b in zip(ends[WARM_UP_CYCLES - 1:], ends[WARM_UP_CYCLES:])]
            result["d_median_ms"] = statistics.median((period - 1.0) * 1000 for period in periods)
        return result

    def stop(self):
        if self.clock:
            self.clock.stop()

    def close(self):
        self.stop()
        self.display.__exit__(None, None, None)


class WaylandWatched(Watched):
    """The program on a headless sway of its own, sampled like the X programs;
    the compositor stands where the X server stood. What it sends goes to the
    compositor's socket and shared memory, and is not counted."""

    def __init__(self, name, size, scale):
        self.name = name
        self.command = [NATIVE]
        self.binclock = True
        self.lines = True
        self.extra_env = {}
        self.compositor = HeadlessSway(*size, scale=scale).__enter__()
        self.server_pid = self.compositor.sway.pid
        self.clock = None
        self.samples = []

    def start(self):
        self.clock = RunningClock(self.command, self.compositor.env(TZ="UTC"))
        self.pid = self.clock.process.pid

    def figures(self):
        result = super().figures()
        for key in ("bytes", "bytes_spread", "bytes_per_cycle"):
            result.pop(key, None)
        return result

    def commits_per_second(self, seconds=10):
        """Commits a second, from the protocol log of a run of its own: the log costs CPU itself."""
        clock = RunningClock(self.command, self.compositor.env(TZ="UTC", WAYLAND_DEBUG="client"))
        commit = re.compile(rb"-> wl_surface@\d+\.commit\(")
        try:
            if not clock.wait_lines(3 * WARM_UP_CYCLES, 30):
                raise RuntimeError("%s stopped: %r" % (self.name, bytes(clock.errors)[-500:]))
            before = len(commit.findall(bytes(clock.errors)))
            started = time.monotonic()
            time.sleep(seconds)
            return (len(commit.findall(bytes(clock.errors))) - before) / (time.monotonic() - started)
        finally:
            clock.stop()

    def close(self):
        self.stop()
        self.compositor.__exit__(None, None, None)


def context_switches(pid):
    """Voluntary and involuntary context switches of every thread: each is a wake-up or a preemption."""
    total = 0
    for path in glob.glob("/proc/%d/task/*/status" % pid):
        try:
            with open(path) as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        total += int(line.split()[1])
        except (OSError, ValueError):
            pass  # a thread that just ended
    return total


def written_bytes(pid):
    with open("/proc/%d/io" % pid) as io:
        for line in io:
            if line.startswith("wchar:"):
                return int(line.split()[1])
    return 0


def rss_kib(pid, field):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def mapped_ms(display, command, runs=5, env=None):
    """Start to the first MapNotify of a top-level window: the median of a few starts, each alone."""
    times = []
    for _ in range(runs):
        watcher = subprocess.Popen(["stdbuf", "-o0", "xev", "-root", "-event", "substructure"], env=display.env(),
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        program = None
        try:
            time.sleep(0.5)  # xev says nothing once it listens; it starts in a few milliseconds
            started = time.monotonic()
            program = subprocess.Popen(command, env=env or display.env(), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            seen = b""
            while b"MapNotify" not in seen:
                if not select.select([watcher.stdout], [], [], 10)[0]:
                    raise RuntimeError("%s mapped no window" % command[0])
                seen += os.read(watcher.stdout.fileno(), 4096)
            times.append((time.monotonic() - started) * 1000)
        finally:
            for process in (program, watcher):
                if process:
                    process.kill()
                    process.wait()
    return statistics.median(times)


def run_peers(seconds):
    """Everything side by side, each in an Xvfb of its own, for `seconds`."""
    watched = [Watched("floor (idle Xvfb beside it)", [FLOOR], PEER_SIZE, lines=True),
               Watched("xclock -digital -update 1", ["xclock", "-digital", "-update", "1"], PEER_SIZE),
               Watched("dclock -seconds", ["dclock", "-seconds"], PEER_SIZE)]
    for width, height in SIZES:
        watched.append(Watched("binclock %dx%d" % (width, height), [NATIVE], (width, height), binclock=True,
                               lines=True))
    watched.append(Watched(X11_SCALED, [NATIVE], PEER_SIZE, binclock=True, lines=True,
                           env={"GDK_SCALE": str(SCALED)}))
    for scale in (1, SCALED):
        watched.append(WaylandWatched(WAYLAND % scale, PEER_SIZE, scale))
    try:
        for subject in watched:
            subject.start()
        time.sleep(WARM_UP_CYCLES)
        # Every server's whole screen is read once, the peers' too. On this
        # machine a large server's frame buffer costs it more CPU on every
        # later request until something has read all of it (see the analysis
        # in RESULTS.md); checking binclock's picture does that, so every
        # server gets the same.
        x_programs = [subject for subject in watched if not isinstance(subject, WaylandWatched)]
        for subject in x_programs:
            subprocess.run(["xwd", "-root", "-silent"], env=subject.display.env(), stdout=subprocess.DEVNULL,
                           check=True, timeout=60)
        # Check the pictures are right while they are measured.
        for subject in x_programs:
            if subject.binclock:
                image = capture_window(find_window(subject.display, subject.pid), subject.display.name)
                face_in_blocks(image, SCALED if subject.extra_env else 1)
        deadline = time.monotonic() + seconds
        while True:
            for subject in watched:
                if subject.clock.process.poll() is not None:
                    raise RuntimeError("%s stopped: %r" % (subject.name, bytes(subject.clock.errors)))
                subject.sample()
            if time.monotonic() > deadline:
                break
            time.sleep(1.0)
        results = [subject.figures() for subject in watched]
        for subject in watched:
            subject.stop()
        # Start-up is measured one program at a time: started together, they would wait for each other.
        for subject, result in zip(watched, results):
            if isinstance(subject, WaylandWatched):
                result["commits"] = subject.commits_per_second()
                continue
            if subject.name.startswith("floor"):
                continue
            result["mapped_ms"] = mapped_ms(subject.display, subject.command,
                                            env=subject.display.env(**subject.extra_env))
        return results
    finally:
        for subject in watched:
            subject.close()


def peer_table(results):
    peers = [r for r in results if not r["name"].startswith(("floor", "binclock"))]
    columns = (("cpu", "own CPU (ms/s)", "%.3f"), ("server_cpu", "server CPU (ms/s)", "%.3f"),
               ("wakeups", "own wake-ups (/s)", "%.1f"), ("server_wakeups", "server wake-ups (/s)", "%.1f"),
               ("bytes", "bytes to X server (/s)", "%.0f"), ("rss_mib", "resident (MiB)", "%.1f"),
               ("mapped_ms", "start to mapped window (ms)", "%.1f"), ("commits", "commits (/s)", "%.2f"))
    lines = ["| program | " + " | ".join(title for _, title, _ in columns) + " |",
             "|---|" + "---|" * len(columns)]
    for r in results:
        cells = []
        for key, _, form in columns:
            if key not in r:
                cells.append("–")
                continue
            cell = form % r[key]
            if key + "_spread" in r:
                cell += " (" + form % r[key + "_spread"][0] + "–" + form % r[key + "_spread"][1] + ")"
            best = min((p[key] for p in peers if key in p), default=None)
            if r["name"].startswith("binclock") and best:
                cell += " **×%.2f**" % (r[key] / best)
            cells.append(cell)
        lines.append("| %s | %s |" % (r["name"], " | ".join(cells)))
    return lines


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
    """At 96 dpi and at the scaled DPI, in one prefix one after the other, each beside a floor run."""
    width, height = 1920, 1080
    results = []
    # Building the prefix is not part of the figures.
    with VirtualDisplay(width, height, window_manager=True) as display, WinePrefix(loader, display.env()) as prefix:
        env = prefix.env()
        for dpi in (96, 96 * SCALED):
            subprocess.run([loader, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                            "REG_DWORD", "/d", str(dpi), "/f"], env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, check=True, timeout=120)
            scale = dpi // 96
            subjects = [Subject("floor", [FLOOR], dict(os.environ)),
                        Subject("%s %dx%d under Wine at %d dpi" % (label, width, height, dpi), [loader, program],
                                env, width * height * 4 // scale // scale)]
            results += measure(subjects, cycles)
    return results


def run_wine_program(cycles):
    """The Windows program under Wine, or None where neither build can run."""
    windows = windows_program()
    return run_wine(cycles, *windows) if windows else None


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


def ratio(scaled, unscaled):
    return scaled / unscaled if unscaled else (float("inf") if scaled else 1.0)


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
    parser.add_argument("--seconds", type=int, default=120, help="length of the side-by-side run")
    parser.add_argument("--cycles", type=int, default=40, help="cycles of the run under Wine")
    parser.add_argument("--no-wine", action="store_true")
    args = parser.parse_args()

    started = datetime.datetime.now(datetime.timezone.utc)
    pictures = run_picture()
    results = run_peers(args.seconds)
    wine = run_wine_program(args.cycles) if not args.no_wine else None

    by_name = {r["name"]: r for r in results}
    floor = results[0]
    peers = [r for r in results if not r["name"].startswith(("floor", "binclock"))]
    clocks = [by_name["binclock %dx%d" % size] for size in SIZES]
    best = {key: min(p[key] for p in peers) for key in ("cpu", "server_cpu", "rss_mib", "mapped_ms")}
    small, large = (by_name["binclock %dx%d" % size] for size in (SIZES[0], SIZES[-1]))
    mid = by_name["binclock %dx%d" % PEER_SIZE]
    targets = ["| target | measured | limit | verdict |", "|---|---|---|---|"]
    for name, microseconds in pictures:
        targets.append(check("one picture, memory driver, %s" % name, microseconds, 20, "µs"))
    targets.append(check("d − floor, median, %dx%d" % PEER_SIZE, mid["d_median_ms"] - floor["d_median_ms"], 0.15,
                         "ms"))
    for r in clocks:
        targets.append(check("own CPU, %s, against the best peer's %.3f ms/s" % (r["name"], best["cpu"]),
                             r["cpu"], round(best["cpu"], 3), "ms/s"))
        targets.append(check("X server CPU, %s, against 80 %% of the best peer's %.3f ms/s"
                             % (r["name"], best["server_cpu"]), r["server_cpu"],
                             round(0.8 * best["server_cpu"], 3), "ms/s"))
        targets.append(check("bytes to the X server per cycle, %s" % r["name"], r["bytes_per_cycle"], 2048,
                             "bytes"))
        canvas_mib = int(r["name"].split()[1].split("x")[0]) * int(r["name"].split("x")[1]) * 4 / 2 ** 20
        targets.append(check("peak RSS − canvas, %s" % r["name"], r["peak_rss_mib"] - canvas_mib, 8, "MiB"))
        targets.append(check("start to mapped window, %s" % r["name"], r["mapped_ms"], 50, "ms"))
    targets.append(check("X server CPU at %dx%d against that at %dx%d, difference" % (SIZES[-1] + SIZES[0]),
                         abs(large["server_cpu"] / small["server_cpu"] - 1) * 100, 10, "%"))
    scaled_x11, wayland, scaled_wayland = by_name[X11_SCALED], by_name[WAYLAND % 1], by_name[WAYLAND % SCALED]
    for key, what in (("cpu", "own CPU"), ("server_cpu", "X server CPU"), ("wakeups", "own wake-ups"),
                      ("server_wakeups", "X server wake-ups"), ("bytes_per_cycle", "bytes per cycle"),
                      ("rss_mib", "resident memory")):
        targets.append(check("X11 %s at scale %d over scale 1, %dx%d" % (what, SCALED, *PEER_SIZE),
                             ratio(scaled_x11[key], mid[key]), SCALED_COST, "×"))
    for key, what in (("cpu", "own CPU"), ("server_cpu", "compositor CPU"), ("wakeups", "own wake-ups"),
                      ("server_wakeups", "compositor wake-ups"), ("rss_mib", "resident memory")):
        targets.append(check("Wayland %s at scale %d over scale 1, %dx%d" % (what, SCALED, *PEER_SIZE),
                             ratio(scaled_wayland[key], wayland[key]), SCALED_COST, "×"))
    # The Wayland program no heavier than the X11 one at the same screen and scale. Wake-ups are
    # whole counts a sampling interval of about a second: compared at the table's tenth.
    for on_wayland, on_x11, scale in ((wayland, mid, 1), (scaled_wayland, scaled_x11, SCALED)):
        for key, what, unit, places in (("cpu", "own CPU", "ms/s", 3), ("wakeups", "own wake-ups", "/s", 1)):
            targets.append(check("Wayland %s at scale %d, against the X11 program's %.*f %s, %dx%d"
                                 % (what, scale, places, on_x11[key], unit, *PEER_SIZE),
                                 round(on_wayland[key], places), round(on_x11[key], places), unit))
    targets.append(check("bytes to the X server per cycle, %s" % X11_SCALED, scaled_x11["bytes_per_cycle"], 2048,
                         "bytes"))
    if wine:
        for floor_run, program in zip(wine[0::2], wine[1::2]):
            targets.append(check("Wine: d − floor, median, %s" % program["name"].split(" at ")[-1],
                                 program["d_median_ms"] - floor_run["d_median_ms"], 2, "ms"))

    report = ["# Benchmark results", "",
              "- date: %s" % started.strftime("%Y-%m-%d %H:%M UTC"),
              "- machine: %s" % machine(),
              "- command: `bench/run.sh`" + (" " + " ".join(sys.argv[1:]) if sys.argv[1:] else ""),
              "", "## Targets", ""] + targets + [
              "", "## One picture on the memory driver (median of 5 repetitions)", "",
              "| drawing area | time (µs) |", "|---|---|"] + [
              "| %s | %.2f |" % picture for picture in pictures] + [
              "", "## Beside the peers: %d s side by side, each X program in an Xvfb of its own, each Wayland one "
              "under a headless sway of its own" % args.seconds, ""
              ] + peer_table(results) + [
              "", "Medians of per-second readings, the 10th to 90th percentile in brackets; **×r** is binclock's "
              "figure over the best peer's. CPU is user and system time of all threads (/proc/PID/task/*/"
              "schedstat), of the program and of its server (the X server, or on Wayland the compositor, sway "
              "1.7 with its pixman renderer); wake-ups are voluntary and involuntary context "
              "switches of all threads (/proc/PID/task/*/status); bytes to the X server are /proc/PID/io wchar "
              "less the two bytes of each line end. The floor program draws nothing; its row shows an idle "
              "Xvfb's CPU. Peers run at %dx%d. Start to mapped window is the median of five starts of each "
              "program alone on its own server after the side-by-side run, from the process start to the "
              "server's MapNotify (xev on the root window). The scaled rows take GDK_SCALE on X11 and the output's scale "
              "on Wayland, on a screen of the same pixels: the drawing area is a quarter. Commits per second "
              "come from the protocol log (WAYLAND_DEBUG) of a 10 s run of its own after the side-by-side run. "
              "binclock's d (cycle period less 1000 ms), median: "
              % PEER_SIZE + ", ".join("%s %.3f ms" % (r["name"].split()[1], r["d_median_ms"]) for r in clocks) +
              "; floor %.3f ms." % floor["d_median_ms"]]
    if wine:
        report += ["", "## Under Wine, beside its own floor run", ""] + table(wine) + [
            "", "d is the cycle period less the 1000 ms pause; CPU per cycle as above, read in the pause after "
            "every cycle from cycle %d on." % WARM_UP_CYCLES]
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
