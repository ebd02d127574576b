"""Wine for the end-to-end tests and the benchmarks: which loader runs a given
Windows program, whether the kernel runs that loader natively or hands it to
qemu, and one Wine prefix, built once and shared by every start of a run.

    WINE  the Wine loader to use instead of the one chosen by the program's machine
"""

import glob
import os
import shutil
import subprocess
import tempfile

from .binaries import AMD64, I386, pe_machine

LOADERS = {I386: "/usr/lib/wine/wine", AMD64: "/usr/lib/wine/wine64"}

# Building a prefix runs the 32-bit half of Wine's set-up too, which takes
# minutes when the kernel hands 32-bit code to an emulator.
PREFIX_SECONDS = 900

# Wine's own parts that the clock never needs: the .NET and HTML engines (a new
# prefix would otherwise stop to offer downloading them) and the desktop menu
# entries of a new prefix.
DLL_OVERRIDES = "mscoree,mshtml=;winemenubuilder.exe=d"

BINFMT = "/proc/sys/fs/binfmt_misc"
I386_ELF = "7f454c4601010100000000000000000002000300"  # 32-bit little-endian ELF of machine 3


def loader_for(program):
    """The Wine loader of the program's own machine: the 32-bit loader for a
    32-bit program, the 64-bit one for a 64-bit program."""
    if "WINE" in os.environ:
        return os.environ["WINE"]
    machine = pe_machine(program)
    if machine not in LOADERS:
        raise AssertionError("%s is for machine 0x%x, which Wine does not run here" % (program, machine))
    return LOADERS[machine]


def emulator_of(loader):
    """The interpreter binfmt_misc hands this 32-bit x86 loader to (qemu-i386), or None
    when the kernel runs it itself."""
    try:
        with open(loader, "rb") as elf:
            if elf.read(20).hex() != I386_ELF:
                return None
    except OSError:
        return None
    for entry in glob.glob(os.path.join(BINFMT, "*")):
        try:
            with open(entry) as handler:
                lines = handler.read().splitlines()
        except (OSError, UnicodeDecodeError):
            continue
        fields = dict(line.split(" ", 1) for line in lines[1:] if " " in line)
        # binfmt_misc's own status file reads "enabled" too, and a handler of a file name's extension has no magic.
        magic = fields.get("magic")
        if lines[:1] == ["enabled"] and magic and magic.startswith(I386_ELF[:len(magic)]):
            return fields.get("interpreter")
    return None


def why_cannot_run(loader):
    """None when the loader starts here; otherwise the reason, for skipping."""
    try:
        result = subprocess.run([loader, "--version"], stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    except OSError as error:
        return "%s cannot start: %s (run scripts/install-packages.sh test as root to emulate 32-bit code)" % (
            loader, error)
    except subprocess.TimeoutExpired:
        return "%s --version did not answer within 120 s" % loader
    if result.returncode != 0:
        reason = result.stderr.decode(errors="replace").strip().splitlines()
        return "%s cannot start here: %s" % (loader, reason[-1] if reason else "exit code %d" % result.returncode)
    return None


class WinePrefix:
    """A fresh Wine prefix for one run, built on entering and removed with its
    wineserver on leaving. `base_env` is the environment to build on (a display's)."""

    def __init__(self, loader, base_env):
        self.loader = loader
        self.base_env = base_env
        self.path = None

    def env(self, **extra):
        env = dict(self.base_env, WINEPREFIX=self.path, WINEDEBUG="-all", WINEDLLOVERRIDES=DLL_OVERRIDES, **extra)
        if emulator_of(LOADERS[I386]):
            # The 3 GB of user space a 32-bit kernel gives, which is all Wine asks for,
            # instead of qemu's 4 GB: qemu walks the guest's pages page by page, and an
            # emulated Wine start then takes about a third less time.
            env.setdefault("QEMU_RESERVED_VA", "0xc0000000")
        return env

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="binclock-wine-")
        try:
            # The 64-bit loader builds a 64-bit prefix, whose own services then run
            # natively even for a 32-bit program; only the 32-bit half of the set-up
            # and the program itself need 32-bit code.
            self.builder = LOADERS[AMD64] if os.path.exists(LOADERS[AMD64]) else self.loader
            builder = self.builder
            # One server for the whole run: with it stay Wine's own processes, which
            # every start would otherwise bring up again.
            subprocess.run(["wineserver", "-p"], env=self.env(), check=True, timeout=60)
            self._run(builder, "wineboot", "-i")
            # Without a desktop, Wine's take-focus handling can keep keys from the window.
            self._run(builder, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "UseTakeFocus", "/t",
                      "REG_SZ", "/d", "N", "/f")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def restart_server(self):
        """Ends every Wine process of the prefix and starts its server anew:
        Wine 10 reads settings such as the DPI (LogPixels) as its server
        starts, not as each program does, as Wine 8 did. Its services start
        again here, on no test's pipes: started by the next program, they would
        hold that program's standard error open after it ended."""
        self._stop_server()
        subprocess.run(["wineserver", "-p"], env=self.env(), check=True, timeout=60)
        self._run(self.builder, "wineboot")

    def _stop_server(self):
        for args in (["-k"], ["-w"]):
            try:
                subprocess.run(["wineserver", *args], env=self.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=60)
            except subprocess.TimeoutExpired:
                pass

    def _run(self, *command):
        subprocess.run(command, env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=PREFIX_SECONDS)

    def __exit__(self, *exc):
        self._stop_server()
        shutil.rmtree(self.path, ignore_errors=True)
