#!/usr/bin/env bash
# Installs what the benchmarks need, builds the programs and measures them;
# the figures go to bench/RESULTS.md. Arguments go to bench/run.py
# (--seconds N for the side-by-side run, --cycles N under Wine, --no-wine).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh test
cmake --preset linux >/dev/null && cmake --build --preset linux -j"$(nproc)" --target binclock
cmake --preset bench >/dev/null && cmake --build --preset bench -j"$(nproc)"
for preset in win32 win64; do
    cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j"$(nproc)"
done
PYTHONPATH="$PWD/tests${PYTHONPATH:+:$PYTHONPATH}" python3 bench/run.py "$@"
