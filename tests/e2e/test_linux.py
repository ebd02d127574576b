"""End-to-end tests of the real Linux program in a virtual X server: the contract
both programs keep (contract.py), and what only the Linux program has to show.

    BINCLOCK     the program (default build/linux/binclock)
    FAIL_WRITE  the library that fails one write (ctest sets it)
"""

import glob
import math
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from e2e.contract import ClockContract
from harness import ROOT
from harness.displays import VirtualDisplay, find_window, wait_for
from harness.face import seconds_of_day
from harness.pictures import read_png, read_xwd
from harness.program import SANITIZER_ENV, RunningClock
from harness.sessions import LinuxSession, WaylandSession

BINARY = os.environ.get("BINCLOCK", os.path.join(ROOT, "build", "linux", "binclock"))
ICONS = os.path.join(ROOT, "packaging", "icons")
DESKTOP_ENTRIES = os.path.join(ROOT, "packaging", "linux")


def packaged_icon(size):
    """The icon PNG the package installs at that size."""
    with open(os.path.join(ICONS, "binclock-desktop-%d.png" % size), "rb") as png:
        return read_png(png.read())


def shrunk_by_area(image, size):
    """The image scaled down to size x size, each pixel the mean of the area it covers,
    as window managers shrink an icon to fit a title bar."""
    step = image.width / size
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            total, area = [0.0, 0.0, 0.0], 0.0
            for source_y in range(int(y * step), min(image.height, int((y + 1) * step) + 1)):
                height = min((y + 1) * step, source_y + 1) - max(y * step, source_y)
                for source_x in range(int(x * step), min(image.width, int((x + 1) * step) + 1)):
                    width = min((x + 1) * step, source_x + 1) - max(x * step, source_x)
                    if width > 0 and height > 0:
                        total = [t + c * width * height for t, c in zip(total, image.pixel(source_x, source_y))]
                        area += width * height
            row.append(tuple(t / area for t in total))
        rows.append(row)
    return rows


def find_picture(image, picture, region, tolerance):
    """The (x, y) within `region` (left, top, right, bottom) where `picture` (rows of
    (r, g, b)) shows, each channel within `tolerance`; None where it shows nowhere."""
    size = len(picture)
    left, top, right, bottom = region
    for y in range(top, bottom - size + 1):
        for x in range(left, right - size + 1):
            if all(abs(a - b) <= tolerance
                   for dy, row in enumerate(picture) for dx, pixel in enumerate(row)
                   for a, b in zip(image.pixel(x + dx, y + dy), pixel)):
                return x, y
    return None


def namespace_propagation():
    """unshare's --propagation for a mount namespace of the test's own: private, its
    default, where the root is a mount point. Under a chroot it is not, and unshare
    cannot change it: there unchanged, which keeps the mounts inside only where the
    chroot's own mounts show none shared with the outside; None where they do."""
    with open("/proc/self/mountinfo") as info:
        mounts = [line.split(" - ")[0].split() for line in info]
    if any(fields[4] == "/" for fields in mounts):
        return "private"
    if any(tag.startswith("shared:") for fields in mounts for tag in fields[6:]):
        return None
    return "unchanged"


class LinuxClockTest(ClockContract, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = cls.enterClassContext(LinuxSession(BINARY))

    def test_window_names_the_program_and_its_process(self):
        clock = self.start()
        window = self.window_of(clock)
        self.assertIn('"binclock-desktop", "Binclock-desktop"',
                      self.session.display.window_property(window, "WM_CLASS"))
        self.assertIn("= %d" % clock.process.pid, self.session.display.window_property(window, "_NET_WM_PID"))
        self.session.press(window, "a")
        self.assertEqual(self.wait_exit(clock), 0)

    def test_wayland_app_id_x11_class_and_menu_entry_share_one_name(self):
        """Docks and task bars match a window to its menu entry by the Wayland app id
        against the desktop file's name, and on X11 by WM_CLASS against StartupWMClass
        (GNOME exactly against the instance, KDE against the class ignoring case)."""
        entries = glob.glob(os.path.join(DESKTOP_ENTRIES, "*.desktop"))
        self.assertEqual(len(entries), 1, entries)
        name = os.path.basename(entries[0])[:-len(".desktop")]
        with open(entries[0], encoding="utf-8") as entry:
            startup_class = re.search(r"(?m)^StartupWMClass=(.*)$", entry.read()).group(1)

        clock = self.start()
        window = self.window_of(clock)
        instance, wm_class = re.findall(r'"([^"]*)"', self.session.display.window_property(window, "WM_CLASS"))

        with WaylandSession(BINARY) as wayland:
            on_wayland = wayland.start()
            self.addCleanup(on_wayland.stop)
            app_id = wayland.window_of(on_wayland)["app_id"]
            on_wayland.stop()

        self.assertEqual(app_id, name)
        self.assertEqual(startup_class, name)
        self.assertEqual(instance, name)
        self.assertEqual(wm_class, name[:1].upper() + name[1:])

    def test_the_window_carries_the_packaged_icon_and_the_title_bar_shows_it(self):
        clock = self.start()
        window = self.window_of(clock)
        icons = self.session.display.window_icons(window)
        self.assertEqual(sorted(icons), [(16, 16), (32, 32), (48, 48)])
        for size in (16, 32, 48):
            png = packaged_icon(size)
            pixels = [0xFF000000 | red << 16 | green << 8 | blue
                      for y in range(size) for red, green, blue in (png.pixel(x, y) for x in range(size))]
            self.assertEqual(icons[(size, size)], pixels, "the %d-pixel icon differs from the packaged one" % size)

        # openbox shrinks the smallest icon to its title bar's icon size; find it there at any size that fits.
        display = self.session.display
        smallest = packaged_icon(16)

        def shown():
            left, right, top, _ = (int(value) for value in
                                   re.findall(r"\d+", display.window_property(window, "_NET_FRAME_EXTENTS")))
            geometry = subprocess.run(["xwininfo", "-id", str(window)], env=display.env(), stdout=subprocess.PIPE,
                                      text=True, check=True, timeout=20).stdout
            x, y, width = (int(re.search(r"(?m)^\s*%s:\s*(-?\d+)$" % key, geometry).group(1))
                           for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width"))
            title_bar = (max(0, x - left), max(0, y - top), x + width + right, y)
            screen = read_xwd(subprocess.run(["xwd", "-silent", "-root"], env=display.env(), stdout=subprocess.PIPE,
                                             check=True, timeout=20).stdout)
            return any(find_picture(screen, shrunk_by_area(smallest, size), title_bar, 4)
                       for size in range(min(16, top), 7, -1))
        wait_for(shown, 10, "openbox to draw the packaged icon in the title bar")

    def test_a_change_of_time_zone_shows_while_it_runs(self):
        # The system's zone file is swapped under the running clock inside a mount namespace of its own.
        zones = "/usr/share/zoneinfo"
        if os.geteuid() != 0 or not os.path.exists(os.path.join(zones, "Asia", "Tokyo")):
            self.skipTest("needs root for a mount namespace, and tzdata")
        propagation = namespace_propagation()
        if not propagation:
            self.skipTest("in a chroot whose mounts are shared with the outside, a mount would leak out")
        with tempfile.NamedTemporaryFile() as zone:
            shutil.copyfile(os.path.join(zones, "UTC"), zone.name)
            # The C library notices a change by the file's modification second: make it an old one.
            os.utime(zone.name, (time.time() - 100, time.time() - 100))
            env = self.session.env()
            del env["TZ"]
            # A minimal system may have no /etc/localtime to mount over: there an
            # overlay of /etc, on a tmpfs of the namespace's own, gains a link to the file.
            swap = ('if [ -e /etc/localtime ]; then mount --bind "$0" /etc/localtime; else '
                    'mount -t tmpfs tmpfs "$2" && mkdir "$2/upper" "$2/work" && '
                    'mount -t overlay overlay -o lowerdir=/etc,upperdir="$2/upper",workdir="$2/work" /etc && '
                    'ln -s "$0" /etc/localtime; fi && exec "$1"')
            scratch = tempfile.mkdtemp()
            self.addCleanup(os.rmdir, scratch)
            clock = RunningClock(["unshare", "--mount", "--propagation", propagation, "sh", "-c", swap, zone.name,
                                  BINARY, scratch], env)
            self.addCleanup(clock.stop)
            window = find_window(self.session.display, clock.process.pid, process=clock.process)
            before = self.next_face(clock, window)
            shutil.copyfile(os.path.join(zones, "Asia", "Tokyo"), zone.name)  # same file, new contents
            after = self.next_face(clock, window)
        # Tokyo is nine hours ahead of UTC; a second or two may pass in between, and the time held.
        shift = (seconds_of_day(after) - seconds_of_day(before)) % 86400
        self.assertIn(shift, range(9 * 3600, 9 * 3600 + 3 + math.ceil(clock.lost_seconds)), (before, after))

    def test_without_a_display_it_says_why_and_exits_with_one(self):
        # Neither a Wayland compositor nor an X server: the reasons of both.
        env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        for display, reason in ((None, b"cannot open display: DISPLAY is not set"),
                                (":9876", b"cannot open display :9876")):
            with self.subTest(display=display):
                if display:
                    env["DISPLAY"] = display
                result = subprocess.run([BINARY], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=30)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.split(b"\r\n"), [
                    b"Window creation failed: no Wayland compositor: WAYLAND_DISPLAY is not set; " + reason,
                    b"Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)", b""])

    def test_losing_the_server_ends_it_with_one_line(self):
        with VirtualDisplay(640, 480, window_manager=False) as display:
            clock = RunningClock([BINARY], display.env(**SANITIZER_ENV))
            self.addCleanup(clock.stop)
            self.assertTrue(clock.wait_lines(3))
            display.server.send_signal(signal.SIGKILL)
            display.server.wait()
            self.assertEqual(clock.wait_exit(15), 1)
        self.assertEqual(bytes(clock.errors), b"binclock: the connection to the X server was lost\r\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
