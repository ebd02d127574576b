"""What the end-to-end tests, the package tests and the benchmarks share to run
the real programs and read their windows back, one job a module:

    pictures  captured pictures: XWD, PPM (grim) and PNG
    face      the clock face: its geometry, its font, reading and expecting it
    displays  virtual X servers, the headless sway, finding the clock's window
    program   the running program: its output, its faked time, its preloads
    wine      Wine: the loader of a Windows program and one prefix a run
    sessions  the desktops a test runs the program in, alike for every program
    screenshot  the README's picture (python3 -m harness.screenshot)
"""

import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
