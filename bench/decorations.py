"""The Wayland program with each of libdecor's plugins installed here, side by
side, each under a headless sway of its own that leaves the decorations to
the window, so that the plugin draws the title bar: the program's own CPU and
wake-ups once a second, as bench/run.py reads them. A plugin with more to
serve than the program's connection (GTK's runs GTK's own) is served through
libdecor's loop; this shows what that costs beside the cairo plugin.

    PYTHONPATH=tests python3 bench/decorations.py [--seconds N]
"""

import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests"))

from e2e.test_wayland_plugins import installed_plugins  # noqa: E402
from harness.displays import wait_for  # noqa: E402
from harness.program import RunningClock  # noqa: E402
from run import NATIVE, PEER_SIZE, WARM_UP_CYCLES, WaylandWatched  # noqa: E402


class DecoratedBy(WaylandWatched):
    def __init__(self, plugin):
        super().__init__("binclock on Wayland, " + os.path.basename(plugin), PEER_SIZE, 1)
        self.only = tempfile.mkdtemp()
        self.runtime = tempfile.mkdtemp()
        os.symlink(plugin, os.path.join(self.only, os.path.basename(plugin)))
        os.chmod(self.only, 0o755)

    def start(self):
        self.clock = RunningClock([NATIVE], self.compositor.env(TZ="UTC", LIBDECOR_PLUGIN_DIR=self.only,
                                                                XDG_RUNTIME_DIR=self.runtime))
        self.pid = self.clock.process.pid
        window = wait_for(lambda: [node for node in self.compositor.windows() if node.get("pid") == self.pid],
                          15, "the window")[0]
        self.compositor.message("command", "[con_id=%d] border csd" % window["id"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seconds", type=int, default=60)
    args = parser.parse_args()
    watched = [DecoratedBy(plugin) for plugin in installed_plugins()]
    try:
        for subject in watched:
            subject.start()
        time.sleep(WARM_UP_CYCLES)
        deadline = time.monotonic() + args.seconds
        while time.monotonic() <= deadline:
            for subject in watched:
                if subject.clock.process.poll() is not None:
                    raise RuntimeError("%s stopped: %r" % (subject.name, bytes(subject.clock.errors)))
                subject.sample()
            time.sleep(1.0)
        results = [subject.figures() for subject in watched]
    finally:
        for subject in watched:
            subject.close()
    print("| program | own CPU (ms/s) | own wake-ups (/s) | compositor CPU (ms/s) | resident (MiB) |")
    print("|---|---|---|---|---|")
    for r in results:
        print("| %s | %.3f [%.3f–%.3f] | %.1f [%.1f–%.1f] | %.3f | %.1f |" % (
            r["name"], r["cpu"], *r["cpu_spread"], r["wakeups"], *r["wakeups_spread"], r["server_cpu"],
            r["rss_mib"]))


if __name__ == "__main__":
    main()
