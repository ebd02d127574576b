"""The README's picture: runs the built clock in a virtual X server and saves
its face as a PNG, each pixel a scale x scale block.

    scripts/screenshot.sh OUTPUT.png [HH:MM:SS [SCALE]]

With a time, the clock starts at that time of day; the picture is that of its
second cycle, a second later.
"""

import os
import subprocess
import sys

from harness import ROOT
from harness.blocks import face_in_blocks
from harness.displays import VirtualDisplay, find_window, xwd_of
from harness.face import FACE_SIZE
from harness.pictures import read_png
from harness.program import RunningClock, program_env

BINARY = os.path.join(ROOT, "build", "linux", "binclock")
# The face and a black margin below and to the right of it.
FRAME = (FACE_SIZE[0] + 19, FACE_SIZE[1] + 19)


def png_of(xwd, scale):
    """The top left FRAME of an XWD picture, scaled, as netpbm writes it."""
    steps = (["xwdtopnm"], ["pamcut", "-left", "0", "-top", "0", "-width", str(FRAME[0]), "-height", str(FRAME[1])],
             ["pamscale", str(scale)], ["pnmtopng"])
    data = xwd
    for step in steps:
        data = subprocess.run(step, input=data, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True,
                              timeout=60).stdout
    return data


def main(output, when=None, scale="1"):
    at = tuple(int(part) for part in when.split(":")) if when else None
    scale = int(scale)
    with VirtualDisplay(1024, 768, window_manager=False) as display:
        clock = RunningClock([BINARY], program_env(display.env(), BINARY, at, TZ=os.environ.get("TZ", "UTC")))
        try:
            window = find_window(display, clock.process.pid, process=clock.process)
            # Right after a cycle's three line ends the picture is whole for a second.
            if not clock.wait_lines(6):
                raise SystemExit("the clock stopped: %r" % bytes(clock.errors))
            picture = png_of(xwd_of(window, display.name), scale)
            display.xdotool("windowfocus", "--sync", str(window))
            display.xdotool("key", "a")
            clock.wait_exit()
        finally:
            clock.stop()
    face_in_blocks(read_png(picture), scale)
    with open(output, "wb") as out:
        out.write(picture)


if __name__ == "__main__":
    if not 2 <= len(sys.argv) <= 4:
        raise SystemExit("usage: screenshot.sh OUTPUT.png [HH:MM:SS [SCALE]]")
    main(*sys.argv[1:])
