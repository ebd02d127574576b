#!/usr/bin/env bash
# Installs what the tests need, builds every preset and runs every test: unit
# and end-to-end tests of the Linux program (also under AddressSanitizer with
# UndefinedBehaviorSanitizer, under ThreadSanitizer, and built for arm64 and
# armhf, run under qemu's user emulation), the end-to-end tests of the Windows
# program under Wine, and the Linux program built with clang: its unit tests
# and the test of the error report, whose addresses depend on how the compiler
# built the calls.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh test
jobs=$(nproc)

# The Windows program first: the Linux test run includes its tests under Wine,
# the 32-bit program's under qemu-i386 where the kernel runs no 32-bit code
# (the install step sets that up), and the whole set on the 64-bit build.
for preset in win32 win64; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$jobs"
done

for preset in linux asan tsan clang arm64 armhf; do
    echo "=== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$jobs"
    ctest --preset "$preset"
done
