"""Tests of the packages that scripts/package.sh makes: the Debian packages
(this machine's architecture, arm64 and armhf) and the Windows zip, what they
hold, that two builds of one commit give the same bytes, and that each Debian
package installs beside Debian's own binclock, runs and leaves nothing behind
when removed. The ARM packages install through multiarch and their program
runs under qemu's user emulation (scripts/emulate-arm.sh).

The packages are built from two fresh clones of the working tree's state
(committed or not; new files must be added to git). Installing needs root.
"""

import gzip
import hashlib
import io
import math
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile
import zlib

import make_icons
from harness.binaries import ARCHITECTURES as ELF_ARCHITECTURES
from harness.blocks import next_face
from harness.displays import VirtualDisplay, capture_window, find_window
from harness.face import decode_face
from harness.program import RunningClock
from harness.sessions import WaylandSession

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

PACKAGE = "binclock-desktop"
COMMAND = "/usr/bin/" + PACKAGE
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as cmake:
        return re.search(r"^project\(binclock VERSION (\d+\.\d+\.\d+)", cmake.read(), re.M).group(1)


VERSION = project_version()
NATIVE = subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE, text=True,
                        check=True).stdout.strip()
ARCHITECTURES = tuple(dict.fromkeys((NATIVE, "arm64", "armhf")))
DEBS = {arch: "%s_%s_%s.deb" % (PACKAGE, VERSION, arch) for arch in ARCHITECTURES}
ZIP = "binclock-%s-win32.zip" % VERSION
SYMBOLS = "binclock-%s-win32.exe.debug" % VERSION


def run(command, **options):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True, **options).stdout


def apt(*arguments, check=True, recommends=False):
    """apt-get without questions; waits for another apt to finish. With recommends,
    as a user's `apt install` does: our package recommends the plugin that draws
    its Wayland title bar, of its own architecture."""
    choice = [] if recommends else ["--no-install-recommends"]
    return subprocess.run(["apt-get", "-o", "DPkg::Lock::Timeout=900", "-y", "-q", *choice, *arguments],
                          env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"),
                          stdout=subprocess.DEVNULL, check=check).returncode


def clone_and_package(commit, folder):
    run(["git", "clone", "-q", "--no-checkout", ROOT, folder])
    run(["git", "-C", folder, "checkout", "-q", "--detach", commit])
    result = subprocess.run([os.path.join(folder, "scripts", "package.sh")], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise AssertionError("scripts/package.sh failed in %s:\n%s" % (folder, result.stdout))
    return os.path.join(folder, "dist")


def deb_members(path):
    """The data archive's members of a .deb, read with dpkg-deb."""
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], stdout=subprocess.PIPE, check=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        return {member.name: (member, archive.extractfile(member).read() if member.isfile() else None)
                for member in archive.getmembers()}


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError("not a PNG")
    return struct.unpack(">II", data[16:24])


def version_resource(data):
    """A VS_VERSIONINFO block as (key, value, children), recursively; text values decoded."""
    def node(offset):
        length, value_length, kind = struct.unpack_from("<HHH", data, offset)
        end = offset + length
        position = offset + 6
        key_end = position
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[position:key_end].decode("utf-16-le")
        position = (key_end + 2 + 3) & ~3
        size = value_length * 2 if kind == 1 else value_length
        value = data[position:position + size]
        if kind == 1:
            value = value.decode("utf-16-le").rstrip("\0")
        position = (position + size + 3) & ~3
        children = []
        while position < end:
            child, position = node(position)
            children.append(child)
        return (key, value, children), (end + 3) & ~3
    return node(0)[0]


class PackagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Two clones in folders of different names and depths, built one after the other.
        # The working tree's tracked files as they are, as a commit that no branch shows.
        commit = run(["git", "-C", ROOT, "-c", "user.name=binclock test", "-c", "user.email=dev@binclock.invalid",
                      "stash", "create"]).strip() or run(["git", "-C", ROOT, "rev-parse", "HEAD"]).strip()
        cls.work = tempfile.mkdtemp(prefix="binclock-packages-")
        started = time.monotonic()
        cls.dist = clone_and_package(commit, os.path.join(cls.work, "first"))
        cls.second_dist = clone_and_package(commit, os.path.join(cls.work, "again", "second-clone"))
        print("two package builds took %.0f s" % (time.monotonic() - started), file=sys.stderr)
        cls.epoch = int(run(["git", "-C", os.path.join(cls.work, "first"), "log", "-1", "--format=%ct"]))
        cls.debs = {arch: os.path.join(cls.dist, name) for arch, name in DEBS.items()}
        cls.zip = os.path.join(cls.dist, ZIP)
        cls.members_of = {arch: deb_members(path) for arch, path in cls.debs.items()}
        cls.members = cls.members_of[NATIVE]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def member(self, path):
        return self.members["./usr/" + path][1]

    # --- both builds ---

    def test_two_clean_builds_give_the_same_bytes(self):
        for name in (*DEBS.values(), ZIP, SYMBOLS, "SHA256SUMS"):
            with open(os.path.join(self.dist, name), "rb") as first, \
                    open(os.path.join(self.second_dist, name), "rb") as second:
                self.assertEqual(first.read(), second.read(), name + " differs between the two builds")

    def test_sha256sums_lists_every_package_and_the_symbols(self):
        with open(os.path.join(self.dist, "SHA256SUMS"), encoding="ascii") as sums:
            listed = dict(reversed(line.split("  ", 1)) for line in sums.read().splitlines())
        self.assertEqual(set(listed), {*DEBS.values(), ZIP, SYMBOLS})
        for name, digest in listed.items():
            with open(os.path.join(self.dist, name), "rb") as package:
                self.assertEqual(hashlib.sha256(package.read()).hexdigest(), digest, name)

    # --- the Debian package ---

    def test_deb_metadata(self):
        for arch, deb in self.debs.items():
            with self.subTest(arch=arch):
                fields = dict(line.split(": ", 1) for line in
                              run(["dpkg-deb", "-f", deb, "Package", "Version", "Architecture", "Section",
                                   "Priority", "Maintainer"]).splitlines())
                self.assertEqual(fields, {"Package": PACKAGE, "Version": VERSION, "Architecture": arch,
                                          "Section": "x11", "Priority": "optional",
                                          "Maintainer": "The binclock authors <dev@binclock.invalid>"})
                depends = run(["dpkg-deb", "-f", deb, "Depends"])
                # Computed from the program: its libraries, each with a minimum version where Debian gives one.
                for library in ("libc6", "libstdc++6", "libx11-6", "libxcb1", "libwayland-client0",
                                "libxkbcommon0"):
                    self.assertRegex(depends, r"(^|, )%s( \(>= [^)]+\))?(,|$)" % re.escape(library))
                description = run(["dpkg-deb", "-f", deb, "Description"]).splitlines()
                self.assertEqual(description[0], "binary clock for the desktop")
                self.assertGreater(len(description), 3)

    def test_deb_holds_exactly_the_program_and_its_files(self):
        expected = {"bin/" + PACKAGE, "share/applications/%s.desktop" % PACKAGE,
                    "share/icons/hicolor/scalable/apps/%s.svg" % PACKAGE,
                    "share/man/man1/%s.1.gz" % PACKAGE, "share/doc/%s/README" % PACKAGE,
                    "share/doc/%s/copyright" % PACKAGE, "share/doc/%s/changelog.gz" % PACKAGE}
        expected |= {"share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, PACKAGE) for size in ICON_SIZES}
        for arch, members in self.members_of.items():
            with self.subTest(arch=arch):
                files = {name[len("./usr/"):] for name, (member, _) in members.items() if not member.isdir()}
                self.assertEqual(files, expected)
                for name, (member, _) in members.items():
                    program = member.isdir() or name == "./usr/bin/" + PACKAGE
                    self.assertEqual((member.uname, member.gname, member.mode),
                                     ("root", "root", 0o755 if program else 0o644), name)
                    self.assertEqual(member.mtime, self.epoch, name)

    def test_each_deb_holds_its_architecture_s_program_and_the_same_other_files(self):
        program = "./usr/bin/" + PACKAGE
        for arch, members in self.members_of.items():
            with self.subTest(arch=arch):
                header = members[program][1][:20]
                self.assertEqual(header[:4], b"\x7fELF")
                self.assertEqual(ELF_ARCHITECTURES[int.from_bytes(header[18:20], "little")][0], arch)
                self.assertEqual({name: data for name, (_, data) in members.items() if name != program},
                                 {name: data for name, (_, data) in self.members.items() if name != program})

    def test_deb_icons_are_the_ones_the_icon_script_draws(self):
        drawn = make_icons.outputs()
        self.assertEqual(self.member("share/icons/hicolor/scalable/apps/%s.svg" % PACKAGE), drawn[PACKAGE + ".svg"])
        for size in ICON_SIZES:
            png = self.member("share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, PACKAGE))
            self.assertEqual(png_size(png), (size, size))
            self.assertEqual(png, drawn["%s-%d.png" % (PACKAGE, size)])

    def test_committed_icons_are_what_the_icon_script_draws(self):
        for name, data in make_icons.outputs().items():
            with open(os.path.join(ROOT, "packaging", "icons", name), "rb") as committed:
                self.assertEqual(committed.read(), data, name + ": run packaging/icons/make_icons.py")

    def test_deb_copyright_is_machine_readable_and_mit(self):
        copyright_text = self.member("share/doc/%s/copyright" % PACKAGE).decode()
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn("Copyright: 2026 The binclock authors", copyright_text)
        self.assertIn("License: Expat", copyright_text)
        with open(os.path.join(ROOT, "LICENSE"), encoding="utf-8") as licence:
            permission = licence.read().split("\n\n", 2)[2]
        self.assertIn(" " + permission.split("\n")[0], copyright_text)

    def test_lintian_finds_nothing_even_pedantic(self):
        # Informational and pedantic tags too: a 32-bit program built without
        # 64-bit time and file offsets shows only there.
        for arch, deb in self.debs.items():
            with self.subTest(arch=arch):
                result = subprocess.run(["lintian", "-I", "-E", "--pedantic", "--fail-on", "none", deb],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=True)
                complaints = [line for line in result.stdout.splitlines() if re.match(r"[EWIPX]: ", line)]
                self.assertEqual(complaints, [])

    def test_desktop_entry_validates_and_discards_standard_output(self):
        data = self.member("share/applications/%s.desktop" % PACKAGE)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, PACKAGE + ".desktop")
            with open(path, "wb") as entry:
                entry.write(data)
            result = subprocess.run(["desktop-file-validate", path], stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True)
        self.assertEqual((result.returncode, result.stdout), (0, ""))
        keys = dict(line.split("=", 1) for line in data.decode().splitlines() if "=" in line)
        self.assertEqual((keys["Name"], keys["Icon"], keys["TryExec"]), ("Binary clock", PACKAGE, PACKAGE))
        self.assertEqual(shlex.split(keys["Exec"]), ["sh", "-c", "exec %s >/dev/null" % PACKAGE])

    def test_manual_page_renders_without_warnings(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, PACKAGE + ".1.gz")
            with open(path, "wb") as page:
                page.write(self.member("share/man/man1/%s.1.gz" % PACKAGE))
            result = subprocess.run(["man", "--warnings", "-l", path], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True,
                                    env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_STDERR="1"))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        text = result.stdout
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "STANDARD OUTPUT", "EXIT STATUS"):
            self.assertRegex(text, r"(?m)^%s$" % heading)
        self.assertIn("binclock %s" % VERSION, text)
        self.assertIn("/dev/null", text)
        page = gzip.decompress(self.member("share/man/man1/%s.1.gz" % PACKAGE)).decode()
        self.assertRegex(page, r"(?m)^\.B 101$")
        # Dated as the release the changelog names, the same from every build.
        changelog = gzip.decompress(self.member("share/doc/%s/changelog.gz" % PACKAGE)).decode()
        released = time.strptime(re.search(r"  (\w{3}, \d\d \w{3} \d{4})", changelog).group(1), "%a, %d %b %Y")
        self.assertRegex(page, r'(?m)^\.TH BINCLOCK-DESKTOP 1 "%s" ' % time.strftime("%Y-%m-%d", released))

    def test_installs_beside_debians_binclock_runs_and_removes_without_trace(self):
        if os.geteuid() != 0:
            self.skipTest("installing packages needs root")
        had_debians = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", "binclock"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True).stdout == "install ok installed"
        if not had_debians:
            if apt("install", "binclock", check=False) != 0:  # the package lists may be missing or old
                apt("update")
                apt("install", "binclock")
            self.addCleanup(apt, "purge", "binclock", check=False)
        debians = run(["dpkg", "-L", "binclock"]).split()
        for arch in self.debs:
            self.addCleanup(apt, "remove", "%s:%s" % (PACKAGE, arch), check=False)

        # One after the other: the packages of the architectures replace each other.
        for arch, deb in self.debs.items():
            with self.subTest(arch=arch):
                installed = "%s:%s" % (PACKAGE, arch)
                # An ARM one pulls its libraries in through multiarch.
                apt("install", os.path.abspath(deb), recommends=True)
                self.assertEqual(run(["dpkg-query", "-W", "-f", "${Version}", installed]), VERSION)
                self.assertEqual(run(["dpkg-query", "-S", "/usr/bin/binclock"]).strip(),
                                 "binclock: /usr/bin/binclock")
                ours = run(["dpkg", "-L", installed]).split()
                self.assertIn(COMMAND, ours)

                self.check_installed_clock_runs()

                files = [path for path in ours if os.path.isfile(path)]
                folders = [path for path in ours if os.path.isdir(path)]
                apt("remove", installed)
                self.assertEqual([path for path in files if os.path.lexists(path)], [])
                # A folder may stay only while something else is in it or another package owns it.
                left = [path for path in folders if os.path.isdir(path) and not os.listdir(path) and
                        subprocess.run(["dpkg-query", "-S", path], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL).returncode != 0]
                self.assertEqual(left, [])
                status = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", installed],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
                self.assertIn(status, ("", "unknown ok not-installed", "deinstall ok not-installed"))
                self.assertEqual([path for path in debians if not os.path.lexists(path)], [],
                                 "Debian's binclock lost files")

    def check_installed_clock_runs(self):
        # On Wayland, at a chosen time (libfaketime of the program's architecture): that face, then a key ends it.
        with WaylandSession(COMMAND) as session:
            at = (9, 5, 3)
            launched = time.monotonic()
            clock = session.start(at)
            self.addCleanup(clock.stop)
            window = session.window_of(clock)
            face, _ = next_face(clock, lambda: session.capture(window), seconds=session.start_seconds)
            late = (face[0] * 3600 + face[1] * 60 + face[2]) - (at[0] * 3600 + at[1] * 60 + at[2])
            self.assertIn(late, range(int(time.monotonic() - launched) + 2), face)
            session.press(window, "a")
            self.assertEqual(clock.wait_exit(session.start_seconds), 0)
            self.assertEqual(bytes(clock.errors), b"")

        with VirtualDisplay(1024, 768, window_manager=True) as display:
            # From a terminal: the face, three empty lines a cycle, a key ends it with 0.
            clock = RunningClock([COMMAND], display.env(TZ="UTC"))
            self.addCleanup(clock.stop)
            window = find_window(display, clock.process.pid, seconds=60, process=clock.process)
            self.assertTrue(clock.wait_lines(3), clock.errors)
            face, _ = next_face(clock, lambda: capture_window(window, display.name), seconds=60)
            now = time.gmtime()
            behind = (now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec - (face[0] * 3600 + face[1] * 60 + face[2]))
            self.assertLessEqual(behind % 86400, 3 + math.ceil(clock.lost_seconds),
                                 "shows %r at %s UTC" % (face, time.strftime("%T", now)))
            display.xdotool("windowfocus", "--sync", str(window))
            display.xdotool("key", "a")
            self.assertEqual(clock.wait_exit(), 0)
            self.assertTrue(clock.output and set(bytes(clock.output).split(b"\r\n")) == {b""}, clock.output)

            # From the menu entry: the same clock, with nothing on standard output.
            with open("/usr/share/applications/%s.desktop" % PACKAGE, encoding="utf-8") as entry:
                command = shlex.split(re.search(r"(?m)^Exec=(.*)$", entry.read()).group(1))
            launched = RunningClock(command, display.env(TZ="UTC"))
            self.addCleanup(launched.stop)
            window = find_window(display, seconds=60, process=launched.process)

            def whole_face():
                """Without lines to wait for, read until a whole face shows."""
                deadline = time.monotonic() + 15
                while True:
                    try:
                        return decode_face(capture_window(window, display.name))
                    except AssertionError:
                        if time.monotonic() > deadline:
                            raise
                        time.sleep(0.2)
            first = whole_face()
            time.sleep(2.5)
            self.assertNotEqual(whole_face(), first, "the clock stood still")
            display.xdotool("windowfocus", "--sync", str(window))
            display.xdotool("key", "a")
            self.assertEqual(launched.wait_exit(), 0)
            self.assertEqual(bytes(launched.output), b"")

    # --- the Windows zip ---

    def test_zip_holds_the_program_readme_and_licence_with_crlf(self):
        with zipfile.ZipFile(self.zip) as archive:
            self.assertEqual(archive.namelist(), ["binclock.exe", "README.txt", "LICENSE.txt"])
            texts = {name: archive.read(name) for name in ("README.txt", "LICENSE.txt")}
        for name, text in texts.items():
            self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), name)
            self.assertTrue(text.endswith(b"\r\n"), name)
        with open(os.path.join(ROOT, "LICENSE"), "rb") as licence:
            self.assertEqual(texts["LICENSE.txt"], licence.read().replace(b"\n", b"\r\n"))
        self.assertIn(b"binclock %s for Windows" % VERSION.encode(), texts["README.txt"])

    def exe(self, folder):
        with zipfile.ZipFile(self.zip) as archive:
            archive.extract("binclock.exe", folder)
        return os.path.join(folder, "binclock.exe")

    def test_exe_carries_its_version_and_icon(self):
        with tempfile.TemporaryDirectory() as folder:
            exe = self.exe(folder)
            raw = subprocess.run(["wrestool", "-x", "--raw", "--type=16", exe], stdout=subprocess.PIPE,
                                 check=True).stdout
            icon = subprocess.run(["wrestool", "-x", "--type=14", exe], stdout=subprocess.PIPE, check=True).stdout
        key, fixed, children = version_resource(raw)
        self.assertEqual(key, "VS_VERSION_INFO")
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
        major, minor, patch = (int(part) for part in VERSION.split("."))
        self.assertEqual(signature, 0xFEEF04BD)
        self.assertEqual((file_ms, file_ls), (major << 16 | minor, patch << 16))
        self.assertEqual((product_ms, product_ls), (major << 16 | minor, patch << 16))
        tables = [table for block in children if block[0] == "StringFileInfo" for table in block[2]]
        self.assertEqual([table[0] for table in tables], ["040904B0"])
        strings = {name: value for name, value, _ in tables[0][2]}
        self.assertEqual({name: strings.get(name) for name in
                          ("ProductName", "OriginalFilename", "FileVersion", "ProductVersion", "FileDescription")},
                         {"ProductName": "binclock", "OriginalFilename": "binclock.exe", "FileVersion": VERSION,
                          "ProductVersion": VERSION, "FileDescription": "binary clock for the desktop"})
        self.assertIn("The binclock authors", strings["LegalCopyright"])
        # The resource compiler pads the last image with zeros.
        self.assertEqual(icon.rstrip(b"\0"), make_icons.outputs()[PACKAGE + ".ico"])

    def test_exe_is_stripped_and_links_to_the_symbols_beside_the_zip(self):
        symbols = os.path.join(self.dist, SYMBOLS)
        with tempfile.TemporaryDirectory() as folder:
            exe = self.exe(folder)
            nm = subprocess.run(["i686-w64-mingw32-nm", exe], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True)
            link = os.path.join(folder, "link")
            run(["i686-w64-mingw32-objcopy", "--dump-section", ".gnu_debuglink=" + link, exe,
                 os.path.join(folder, "discarded")])
            with open(link, "rb") as section:
                link = section.read()
        self.assertIn("no symbols", nm.stderr)
        # The link: the file's name a debugger looks for beside the program, then its CRC-32.
        name, crc = link[:link.index(b"\0")], struct.unpack_from("<I", link, len(link) - 4)[0]
        self.assertEqual(name, b"binclock.exe.debug")
        with open(symbols, "rb") as debug:
            self.assertEqual(crc, zlib.crc32(debug.read()))
        self.assertRegex(run(["i686-w64-mingw32-nm", "-C", symbols]), r"(?m)^[0-9a-f]{8} T DrawDigitRow\(int, ")

    def test_exe_is_the_same_console_program_needing_only_system_libraries(self):
        with tempfile.TemporaryDirectory() as folder:
            headers = run(["i686-w64-mingw32-objdump", "-p", self.exe(folder)])
        self.assertRegex(headers, r"Magic\s+010b\s+\(PE32\)")
        self.assertRegex(headers, r"Subsystem\s+00000003\s+\(Windows CUI\)")
        self.assertRegex(headers, r"Time/Date\s+Thu Jan  1 00:00:00 1970")
        libraries = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
        self.assertTrue(libraries)
        self.assertLessEqual(libraries, {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
