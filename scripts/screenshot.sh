#!/usr/bin/env bash
# Runs the built clock for a few seconds in a virtual X server and saves a
# picture of its window: screenshot.sh OUTPUT.png [HH:MM:SS [SCALE]]
# With a time, the clock starts at that time of day (libfaketime).
set -euo pipefail
cd "$(dirname "$0")/.."

output=${1:?usage: screenshot.sh OUTPUT.png [HH:MM:SS [SCALE]]}
when=${2:-}
scale=${3:-1}
binary=build/linux/binclock
# The clock would rather open its window in a Wayland session than on the virtual X server.
unset WAYLAND_DISPLAY

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ server <&3  # the pid comes first, the display number once the server is up
read -r display <&3
trap 'kill "$server" 2>/dev/null' EXIT
export DISPLAY=":$display"
for _ in $(seq 50); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
done

env_time=()
if [ -n "$when" ]; then
    env_time=(LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 DONT_FAKE_MONOTONIC=1
              FAKETIME="@2026-12-15 $when")
fi
lines=$(mktemp -u)
mkfifo "$lines"
env "${env_time[@]}" TZ="${TZ:-UTC}" "$binary" > "$lines" &
clock=$!
exec 4< "$lines"
rm "$lines"

window=""
for _ in $(seq 50); do
    window=$(xdotool search --onlyvisible --name '^Graph window application$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the clock's window did not appear" >&2; kill "$clock"; exit 1; }
# Right after a cycle's three line ends the picture is whole for a second.
read -r -N 12 _ <&4
xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pamcut -left 0 -top 0 -width 200 -height 120 |
    pamscale "$scale" | pnmtopng > "$output"
xdotool windowfocus --sync "$window" key a
cat <&4 >/dev/null
wait "$clock"
