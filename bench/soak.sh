#!/usr/bin/env bash
# A day of the clock in about a quarter of an hour: builds the Linux program
# and runs bench/soak.py, which adds its figures to bench/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh test
cmake --preset linux >/dev/null && cmake --build --preset linux -j"$(nproc)" --target binclock
PYTHONPATH="$PWD/tests${PYTHONPATH:+:$PYTHONPATH}" python3 bench/soak.py "$@"
