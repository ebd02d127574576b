"""The program files themselves, read without running them: the machine of an
ELF or PE header, where a Windows program asks to be loaded, and the symbol
table (nm): which function an address lies in, whether a sanitizer is built in.
"""

import struct
import subprocess

# ELF machine -> Debian architecture and multiarch directory. A preloaded library
# must be of the program's machine, also where qemu runs a foreign program.
ARCHITECTURES = {3: ("i386", "i386-linux-gnu"), 40: ("armhf", "arm-linux-gnueabihf"),
                 62: ("amd64", "x86_64-linux-gnu"), 183: ("arm64", "aarch64-linux-gnu")}

# PE machines.
I386 = 0x14C
AMD64 = 0x8664


def elf_machine(path):
    """The machine field of an ELF program's header."""
    with open(path, "rb") as elf:
        header = elf.read(20)
    if header[:4] != b"\x7fELF":
        raise AssertionError("%s is no ELF program" % path)
    return int.from_bytes(header[18:20], "little" if header[5] == 1 else "big")


def is_foreign(program):
    """True when the kernel hands the program to an emulator (qemu's user emulation)."""
    return elf_machine(program) != elf_machine("/bin/sh")


def nm_for(program):
    """An nm that reads the program's symbols: the cross binutils' one for a foreign program."""
    return "%s-nm" % ARCHITECTURES[elf_machine(program)][1] if is_foreign(program) else "nm"


def sanitized(program):
    """Whether the program carries a sanitizer: its run time needs address space and
    descriptors of its own, which tests of the program's limits leave it too little of."""
    symbols = subprocess.run(["nm", "-D", program], stdout=subprocess.PIPE, text=True, timeout=60).stdout
    return "__asan_init" in symbols or "__tsan_init" in symbols


def function_at(nm, program, address):
    """The function of the program's symbol table an address lies in: the last code
    symbol at or below it."""
    listing = subprocess.run([nm, "-C", "--defined-only", "-n", program], stdout=subprocess.PIPE, text=True,
                             check=True, timeout=60).stdout
    found = None
    for line in listing.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "Tt" and int(parts[0], 16) <= address:
            found = parts[2]
    return found


def _pe_header(path):
    """The first 4 KiB of a Windows program and the offset of its PE header in them."""
    with open(path, "rb") as exe:
        data = exe.read(4096)
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    if data[:2] != b"MZ" or data[offset:offset + 4] != b"PE\0\0":
        raise AssertionError("%s is no Windows program" % path)
    return data, offset


def pe_machine(path):
    """The machine field of a Windows program's PE header."""
    data, offset = _pe_header(path)
    return struct.unpack_from("<H", data, offset + 4)[0]


def image_base(path):
    """The address a PE32+ program asks to be loaded at."""
    data, offset = _pe_header(path)
    return struct.unpack_from("<Q", data, offset + 24 + 24)[0]
