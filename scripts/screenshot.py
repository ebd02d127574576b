"""The README's picture: runs the built clock in a virtual X server and saves
its face as a PNG, each pixel a scale x scale block.

    scripts/screenshot.sh OUTPUT.png [HH:MM:SS [SCALE]]

With a time, the clock starts at that time of day and the picture is that of
its first cycle, which shows that time: a start slow enough to show the next
second is tried again.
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

# The program BINCLOCK names (scripts/run.sh builds one without the tests), else the linux preset's.
BINARY = os.environ.get("BINCLOCK") or os.path.join(ROOT, "build", "linux", "binclock")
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


def picture_of_first_cycle(at, scale):
    """The PNG of the first cycle's face and the time it reads."""
    with VirtualDisplay(1024, 768, window_manager=False) as display:
        clock = RunningClock([BINARY], program_env(display.env(), BINARY, at, TZ=os.environ.get("TZ", "UTC")))
        try:
            window = find_window(display, clock.process.pid, process=clock.process)
            # Right after a cycle's three line ends the picture is whole; held, it stays so while read.
            if not clock.wait_lines(3):
                raise SystemExit("the clock stopped: %r" % bytes(clock.errors))
            with clock.held():
                picture = png_of(xwd_of(window, display.name), scale)
            display.xdotool("windowfocus", "--sync", str(window))
            display.xdotool("key", "a")
            clock.wait_exit()
        finally:
            clock.stop()
    return picture, face_in_blocks(read_png(picture), scale)


def main(output, when=None, scale="1"):
    at = tuple(int(part) for part in when.split(":")) if when else None
    scale = int(scale)
    for attempt in range(3):
        picture, shown = picture_of_first_cycle(at, scale)
        if at is None or tuple(shown) == at:
            break
    else:
        raise SystemExit("the clock showed %02d:%02d:%02d, not %s" % (tuple(shown) + (when,)))
    with open(output, "wb") as out:
        out.write(picture)


if __name__ == "__main__":
    if not 2 <= len(sys.argv) <= 4:
        raise SystemExit("usage: screenshot.sh OUTPUT.png [HH:MM:SS [SCALE]]")
    main(*sys.argv[1:])
