#!/usr/bin/env bash
# Installs what the build needs, builds the Linux program alone (no tests, so
# no test framework) and runs the clock, natively in a Wayland session, else on
# the X display. Without either it runs the clock in a virtual X server for a
# few seconds instead and saves a picture of its window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh run
cmake --preset program >/dev/null
cmake --build --preset program -j"$(nproc)" --target binclock

if [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${DISPLAY:-}" ]; then
    echo "binclock runs in its own window; press a key there to end it."
    exec build/program/binclock
fi
echo "No Wayland session or display is set: running the clock for a few seconds in a virtual X server (Xvfb)."
BINCLOCK=$PWD/build/program/binclock scripts/screenshot.sh build/program/screenshot.png "" 3
echo "Screenshot of the clock's window: $PWD/build/program/screenshot.png"
