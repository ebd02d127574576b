#!/usr/bin/env bash
# Runs the built clock for a few seconds in a virtual X server and saves a
# picture of its window: screenshot.sh OUTPUT.png [HH:MM:SS [SCALE]]
# With a time, the clock starts at that time of day (libfaketime).
set -euo pipefail
cd "$(dirname "$0")/.."
exec env PYTHONPATH="$PWD/tests${PYTHONPATH:+:$PYTHONPATH}" python3 scripts/screenshot.py "$@"
