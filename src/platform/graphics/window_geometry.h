// The one record of a window's geometry, and the rules by which the core
// changes it. A driver reports what its window system says (the monitor the
// window is on, with its room and the desktop's scale; the size the window was
// given); the core alone decides the block scale and the drawing area from it
// and the driver shows what was decided. No driver rounds a scale or divides
// a size by it. Pure, so that every decision is a table test.
#pragma once

#include "platform/program.h"

// A desktop's scale as its programs read it: dots per inch over 96 (X11's
// Xft.dpi, Windows' DPI), or a compositor's scale.
constexpr double StandardDotsPerInch = 96.0;

// The monitor a window is on, in window pixels, as its driver measures it.
struct ScreenRoom {
    int width = 0;   // what a maximised window may take: the work area
    int height = 0;
    bool maximised = false;   // the window opens maximised rather than at its own size
    double desktopScale = 1;  // 1, 1.25, 2, 3.5...: dots per inch over 96, or a compositor's scale
    // The whole monitor, panels included; 0 where only the room is known.
    int screenWidth = 0;
    int screenHeight = 0;
};

// The canvas and its blocks.
struct DrawingArea {
    int width = 0;   // in canvas pixels
    int height = 0;
    bool maximised = false;  // ask for the window maximised rather than at its own size
    int scale = 1;           // window pixels per canvas pixel, each way
};

struct WindowSize {
    int width = 0;  // window pixels
    int height = 0;
};

// Two sizes of one shape: the one the core asks the window system for, and
// the one the window system gave, which a driver reports and the core obeys.
struct WindowGeometry {
    ScreenRoom monitor;
    DrawingArea area;
    WindowSize wanted;  // the drawing area in whole blocks, within the room where it fits
    WindowSize given;   // 0 x 0 until the window system tells one
};

// The largest whole number not above `desktopScale` for which the room still
// holds `face` in blocks of it, and never below 1: 1.0 to 1.99 give 1 and 2.0
// to 2.99 give 2 on any ordinary screen. Nonsense (negative, zero, not a
// number) gives 1.
int BlockScale(int roomWidth, int roomHeight, double desktopScale, const PictureExtent& face);

// The window on `monitor`: at its platform start, moved to another, or its
// monitor changed (another size, another scale). The block scale follows the
// monitor; the drawing area is the window's size in whole blocks, or the room's
// where the window system has given none yet; never smaller than the face
// where the monitor can hold the face, never smaller than one pixel.
WindowGeometry OnMonitor(const WindowGeometry& now, const ScreenRoom& monitor, const PictureExtent& face);
// The window system gave the window `given` (a configure, a resize): the
// window is that size exactly and the drawing area covers it in whole blocks.
WindowGeometry Resized(const WindowGeometry& now, WindowSize given, const PictureExtent& face);
