"""Which emulator binfmt_misc hands a 32-bit x86 Wine loader to, read from a
folder laid out as /proc/sys/fs/binfmt_misc is.

    PYTHONPATH=tests python3 tests/harness/test_emulator_lookup.py
"""

import os
import tempfile
import unittest
from unittest import mock

from harness import wine

QEMU_I386 = ("enabled\ninterpreter /usr/libexec/qemu-binfmt/i386-binfmt-P\nflags: POF\noffset 0\n"
             "magic 7f454c4601010100000000000000000002000300\nmask fffffffffffefe00fffffffffffffffffeffffff\n")
QEMU_ARM = ("enabled\ninterpreter /usr/libexec/qemu-binfmt/arm-binfmt-P\nflags: POF\noffset 0\n"
            "magic 7f454c4601010100000000000000000002002800\nmask ffffffffffffff00fffffffffffffffffeffffff\n")
BY_EXTENSION = "enabled\ninterpreter /usr/bin/python3\nflags: \nextension .py\n"


class EmulatorLookupTest(unittest.TestCase):
    def test_only_an_enabled_handler_of_32_bit_x86_magic_is_the_loader_s_emulator(self):
        cases = (
            ("the kernel runs it", {"status": "enabled\n", "qemu-arm": QEMU_ARM, "python": BY_EXTENSION}, None),
            ("qemu-i386 registered", {"status": "enabled\n", "qemu-arm": QEMU_ARM, "qemu-i386": QEMU_I386},
             "/usr/libexec/qemu-binfmt/i386-binfmt-P"),
            ("qemu-i386 disabled", {"status": "enabled\n", "qemu-i386": QEMU_I386.replace("enabled", "disabled")},
             None),
        )
        for name, entries, emulator in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                binfmt = os.path.join(folder, "binfmt_misc")
                os.mkdir(binfmt)
                for entry, text in entries.items():
                    with open(os.path.join(binfmt, entry), "w") as out:
                        out.write(text)
                loader = os.path.join(folder, "wine")
                with open(loader, "wb") as out:
                    out.write(bytes.fromhex(wine.I386_ELF) + bytes(44))
                with mock.patch.object(wine, "BINFMT", binfmt):
                    self.assertEqual(wine.emulator_of(loader), emulator)


if __name__ == "__main__":
    unittest.main(verbosity=2)
