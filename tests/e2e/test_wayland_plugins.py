"""The title bar from each of libdecor's plugins installed here (cairo
everywhere, GTK where it is installed, as Debian 13 and Ubuntu have it),
driven through libdecor's own loop: under a sway told to leave the
decorations to the window, each draws a bar above the face, whose picture
is unchanged, and its close button ends the clock with exit code 0."""

import collections
import glob
import os
import tempfile
import unittest

from harness import ROOT
from harness.binaries import ARCHITECTURES, elf_machine
from harness.blocks import next_face
from harness.displays import HeadlessSway, wait_for
from harness.pictures import cropped
from harness.pointer import VirtualPointer, press_at
from harness.program import RunningClock, program_env

BINARY = os.path.abspath(os.environ.get("BINCLOCK", os.path.join(ROOT, "build", "linux", "binclock")))


def installed_plugins():
    """The plugins of libdecor for the program's architecture, in its multiarch
    folder, as the program's libdecor looks for them."""
    folder = "/usr/lib/%s/libdecor/plugins-1" % ARCHITECTURES[elf_machine(BINARY)][1]
    return sorted(glob.glob(os.path.join(folder, "libdecor-*.so")))


def content_top(image):
    """The first row of the window's own picture: the clock draws nothing left of
    x 10, so below the bar the fifth column is black to the bottom."""
    top = image.height
    while top > 0 and image.pixel(5, top - 1) == (0, 0, 0):
        top -= 1
    return top


def close_button(image, height):
    """The middle of the close button: the pixels at the bar's right end that
    differ from the bar's own colour, its most common one."""
    bar = collections.Counter(image.pixel(x, y) for y in range(height) for x in range(image.width))
    colour = bar.most_common(1)[0][0]
    glyph = [(x, y) for y in range(2, height - 2) for x in range(image.width - 40, image.width - 2)
             if sum(abs(a - b) for a, b in zip(image.pixel(x, y), colour)) > 120]
    assert glyph, "no close button at the bar's right end"
    return sum(x for x, _ in glyph) // len(glyph), sum(y for _, y in glyph) // len(glyph)


def hover_then_press(compositor, rect, x, y):
    """As a user does: the pointer enters the bar beside the button and moves
    onto it before it is pressed. GTK's button takes a press only under a
    pointer that moved over it, not one that merely entered there."""
    compositor.message("command", "seat - cursor set %d %d" % (rect["x"] + x - 20, rect["y"] + y))
    press_at(compositor, rect["x"] + x, rect["y"] + y)


class DecorationPluginsTest(unittest.TestCase):

    def test_each_plugin_draws_a_title_bar_whose_close_button_ends_it(self):
        plugins = installed_plugins()
        self.assertTrue(plugins, "libdecor has no plugins here")
        for plugin in plugins:
            with self.subTest(plugin=os.path.basename(plugin)), tempfile.TemporaryDirectory() as only, \
                    tempfile.TemporaryDirectory() as runtime, HeadlessSway(800, 600) as compositor, \
                    VirtualPointer(compositor.socket):
                os.symlink(plugin, os.path.join(only, os.path.basename(plugin)))
                os.chmod(only, 0o755)
                # GTK opens its display only where XDG_RUNTIME_DIR is set, as on every desktop.
                clock = RunningClock([BINARY], program_env(compositor.env(LIBDECOR_PLUGIN_DIR=only,
                                                                          XDG_RUNTIME_DIR=runtime), BINARY))
                self.addCleanup(clock.stop)

                def window():
                    if clock.process.poll() is not None:
                        raise AssertionError("it ended with %d: %r" % (clock.process.returncode,
                                                                       bytes(clock.errors)))
                    mine = [node for node in compositor.windows() if node.get("pid") == clock.process.pid]
                    return mine[0] if mine and mine[0].get("visible") else None
                shown = wait_for(window, 15, "the clock's window")
                compositor.message("command", "[con_id=%d] border csd" % shown["id"])
                rect = wait_for(window, 15, "the clock's window")["rect"]
                # The cursor rests in the bottom right corner, outside the picture read.
                compositor.message("command", "seat - cursor set %d %d" % (rect["x"] + rect["width"] - 10,
                                                                          rect["y"] + rect["height"] - 10))

                def content(image):
                    top = content_top(image)
                    self.assertGreaterEqual(top, 16, "no title bar above the face")
                    return cropped(image, 0, top, image.width - 40, image.height - top - 40)
                next_face(clock, lambda: compositor.capture(rect), 1, crop=content)
                image = compositor.capture(rect)
                x, y = close_button(image, content_top(image))
                hover_then_press(compositor, rect, x, y)
                self.assertEqual(clock.wait_exit(), 0)
                self.assertEqual(bytes(clock.errors), b"")


if __name__ == "__main__":
    unittest.main(verbosity=2)
