"""What the end-to-end tests, the package tests, the benchmarks and the
screenshot script share to run the real programs and read their windows back,
one job a module:

    pictures  captured pictures: XWD, PPM (grim) and PNG read, PNG written, differences
    face      the clock face at scale 1: its geometry, its font, reading and expecting it
    blocks    pictures at a desktop's scale (1 among them): whole blocks, the next face read
    evidence  what a face that does not read right leaves behind to be looked at
    displays  virtual X servers, the headless sway, finding the clock's window
    binaries  the program files: ELF and PE headers, symbols (nm)
    program   the running program: its output, its faked time, its preloads, held
              stopped (its clock with it) while its window is read
    wine      Wine: the loader of a Windows program and one prefix a run
    sessions  the desktops a test runs the program in, alike for every program

Nothing adds itself to the import path: ctest sets PYTHONPATH for every test,
the wrappers of bench/ and scripts/ for theirs. A test file run by hand is run
from the repository's root as

    PYTHONPATH=tests python3 tests/e2e/test_linux.py [Class.test_method]
"""

import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
