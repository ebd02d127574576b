#!/usr/bin/env bash
# Lets a kernel that runs no ARM code run the ARM programs and their tests:
# registers Debian's qemu-user-static handlers of 64-bit (aarch64) and 32-bit
# (arm) ARM programs with binfmt_misc, as systemd-binfmt would where systemd
# runs. Needs root. An architecture the kernel runs itself, or whose handler
# is registered already, is left alone.
set -euo pipefail

binfmt=/proc/sys/fs/binfmt_misc
status=0

cannot() {  # architecture, reason
    echo "Cannot run $1 programs here ($2): their tests will fail." >&2
    status=1
}

# Each architecture's dynamic loader, from its libc6 (multiarch), runs as a program.
for entry in aarch64:/usr/lib/ld-linux-aarch64.so.1 arm:/usr/lib/ld-linux-armhf.so.3; do
    name=${entry%%:*}
    probe=${entry#*:}
    [ -e "$probe" ] || continue
    "$probe" --version >/dev/null 2>&1 && continue
    [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
        { cannot "$name" "binfmt_misc cannot be mounted"; continue; }
    rule=/usr/lib/binfmt.d/qemu-$name.conf  # qemu-user-static's handler, in binfmt_misc's own format
    magic=$(sed -n 's/^:[^:]*:M::\([^:]*\):.*/\1/p' "$rule" 2>/dev/null | sed 's/\\x//g')
    [ -n "$magic" ] || { cannot "$name" "$rule is missing: install qemu-user-static"; continue; }
    if grep -qs "^magic $magic" "$binfmt"/*; then
        cannot "$name" "the handler registered for them fails"
        continue
    fi
    echo "Registering qemu-$name to run $name programs (binfmt_misc, from $rule)."
    tr -d '\n' < "$rule" 2>/dev/null > "$binfmt/register" || { cannot "$name" "qemu-$name cannot be registered"; continue; }
    "$probe" --version >/dev/null 2>&1 || cannot "$name" "$probe fails under qemu-$name"
done
exit "$status"
