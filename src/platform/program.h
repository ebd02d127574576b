// The program that runs on the platform once every layer has started, and
// what its picture needs of the window.
#pragma once

void ProgramMain();

// The part of the drawing area the program's picture takes, from its top left
// corner: x 0 to width - 1, y 0 to height - 1. The graphics library keeps the
// drawing area at least this large wherever the screen can hold it. The
// program defines it from its own layout.
struct PictureExtent {
    int width;
    int height;
};
extern const PictureExtent ProgramPicture;
