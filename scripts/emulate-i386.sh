#!/usr/bin/env bash
# Lets a kernel that runs no 32-bit x86 code run the 32-bit Windows program's
# Wine: registers qemu-i386 as the handler of 32-bit x86 programs. Needs root.
# A kernel that runs them itself, or a handler already registered, is left
# alone; where nothing can be registered the 32-bit program's tests skip.
set -euo pipefail

binfmt=/proc/sys/fs/binfmt_misc
probe=/usr/lib/wine/wine  # a 32-bit x86 program the tests need anyway

cannot() {
    echo "Cannot run 32-bit x86 programs here ($1): the 32-bit Windows program's tests will be skipped." >&2
    exit 0
}

[ -e "$probe" ] || exit 0
"$probe" --version >/dev/null 2>&1 && exit 0
[ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || cannot "binfmt_misc cannot be mounted"
# 32-bit little-endian ELF executables and libraries of machine 3 (i386).
if grep -qs '^magic 7f454c4601010100000000000000000002000300' "$binfmt"/*; then
    cannot "the handler registered for them fails"
fi
echo "Registering qemu-i386 to run 32-bit x86 programs (binfmt_misc, flags OCF)."
printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:OCF' \
    2>/dev/null > "$binfmt/register" || cannot "qemu-i386 cannot be registered"
"$probe" --version >/dev/null 2>&1 || cannot "$probe fails under qemu-i386"
