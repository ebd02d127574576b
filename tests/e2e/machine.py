"""Which Debian architecture a Linux program is built for, read from its ELF
header, and what the tests need of that architecture: its libfaketime, its
nm, and whether this machine runs it only through an emulator (qemu's user
emulation, registered with binfmt_misc by scripts/emulate-arm.sh)."""

import os
import struct

# (ELF class, machine) to the multiarch triplet Debian installs that architecture's libraries under.
TRIPLETS = {(2, 62): "x86_64-linux-gnu", (1, 3): "i386-linux-gnu",
            (2, 183): "aarch64-linux-gnu", (1, 40): "arm-linux-gnueabihf"}


def triplet_of_header(header, name="the program"):
    """The triplet of an ELF file's first 20 bytes."""
    if header[:4] != b"\x7fELF":
        raise AssertionError("%s is no ELF file" % name)
    key = (header[4], struct.unpack_from("<H", header, 18)[0])
    if key not in TRIPLETS:
        raise AssertionError("%s is for ELF machine %d, which the tests do not know" % (name, key[1]))
    return TRIPLETS[key]


def triplet_of(program):
    with open(program, "rb") as elf:
        return triplet_of_header(elf.read(20), program)


def host_triplet():
    return triplet_of("/bin/sh")


def is_foreign(program):
    """True when the kernel hands the program to an emulator."""
    return triplet_of(program) != host_triplet()


def faketime_library(program):
    """libfaketime's preload library for the program's architecture (libfaketime:ARCH)."""
    path = "/usr/lib/%s/faketime/libfaketime.so.1" % triplet_of(program)
    if not os.path.exists(path):
        raise AssertionError("%s is missing: scripts/install-packages.sh test installs libfaketime for %s"
                             % (path, triplet_of(program)))
    return path


def nm_for(program):
    """An nm that reads the program's symbols: the cross binutils' one for a foreign program."""
    return "%s-nm" % triplet_of(program) if is_foreign(program) else "nm"
