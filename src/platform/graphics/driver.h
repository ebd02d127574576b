// The boundary between the graphics core and a window driver. Each program
// links exactly one driver (X11, Win32, or the headless memory driver).
#pragma once

#include <mutex>

#include "platform/graphics/canvas.h"

struct DrawingArea {
    int width = 0;
    int height = 0;
    bool maximised = false;  // open the window maximised rather than at its own size
};

// --- Implemented by the driver ---

// Measures the screen once, at platform start, and picks the drawing area.
DrawingArea DriverMeasureScreen();
// Starts the window thread and returns once the window is ready (true) or the
// attempt has failed (false, after telling the user why).
bool DriverOpenWindow(const DrawingArea& area);
// Puts a rectangle of the canvas on the window. Called with the drawing lock held.
void DriverShow(const PixelRect& rect);
// Makes a rectangle of the window background, in one fill. Called with the drawing lock held.
void DriverClear(const PixelRect& rect);
// Hands what DriverShow and DriverClear asked for to the screen now. Called
// with the drawing lock held, before the program's next line of output and
// before it pauses.
void DriverFlush();
// Asks the window thread to end and waits for it.
void DriverCloseWindow();

// --- Offered by the core to the driver ---

// The off-screen copy; read it only with the drawing lock held.
const Canvas& DrawingCanvas();
// Taken by every drawing operation and by the window thread's repainting.
std::mutex& DrawingLock();

enum class WindowEvent {
    Key,       // a key that counts, already filtered by the platform's key rule
    Closed,    // the user closed the window
};
// Called on the window thread; forwards to the hook the keyboard companion installed.
void ReportWindowEvent(WindowEvent event);
