#!/usr/bin/env bash
# Installs what the tests need, builds every preset and runs every test: unit
# and end-to-end tests of the Linux program (also under AddressSanitizer with
# UndefinedBehaviorSanitizer, under ThreadSanitizer, and built for arm64 and
# armhf, run under qemu's user emulation), the end-to-end tests of the Windows
# program under Wine, and the Linux program built with clang: its unit tests
# and the test of the error report, whose addresses depend on how the compiler
# built the calls. Every preset runs even when one before it fails; a table of
# them all closes the run, and the exit code is 1 if any failed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh test
jobs=$(nproc)
rows=()
failed=0

row() {  # preset, passed, failed, seconds
    rows+=("$(printf '%-8s %8s %8s %6d:%02d' "$1" "$2" "$3" $(($4 / 60)) $(($4 % 60)))")
}

# The Windows program first: the Linux test run includes its tests under Wine,
# the 32-bit program's under qemu-i386 where the kernel runs no 32-bit code
# (the install step sets that up), and the whole set on the 64-bit build.
for preset in win32 win64; do
    echo "=== $preset"
    start=$SECONDS
    if cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j"$jobs"; then
        row "$preset" built - $((SECONDS - start))
    else
        row "$preset" - "build" $((SECONDS - start))
        failed=1
    fi
done

for preset in linux asan tsan clang arm64 armhf; do
    echo "=== $preset"
    start=$SECONDS
    if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j"$jobs"; }; then
        row "$preset" - "build" $((SECONDS - start))
        failed=1
        continue
    fi
    log=build/$preset/test-summary.log
    status=0
    ctest --preset "$preset" | tee "$log" || status=$?
    # ctest's summary line: "NN% tests passed, F tests failed out of T".
    summary=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' \
        "$log" | tail -1)
    if [ -n "$summary" ]; then
        read -r bad total <<<"$summary"
        row "$preset" $((total - bad)) "$bad" $((SECONDS - start))
    else
        row "$preset" - "?" $((SECONDS - start))
    fi
    [ "$status" -eq 0 ] || failed=1
done

echo
printf '%-8s %8s %8s %9s\n' preset passed failed time
printf '%s\n' "${rows[@]}"
exit "$failed"
