// The boundary between the graphics core and a window driver. Each program
// links a short list of drivers (driver_list.h); the core picks one at
// platform start and calls it only through this table. The core owns the
// canvas, the drawing lock, the window's description and the window thread's
// life (window_thread.h); a driver owns its connection, its event loop and its
// way of waking that loop.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/graphics/canvas.h"
#include "platform/graphics/window_geometry.h"
#include "platform/keyboard/key_hook.h"
#include "platform/runtime/reason.h"
#include "platform/runtime/text.h"

// What the window is: the same on every system, kept by the core for the
// drivers to read.
struct WindowDescription {
    const char* title = "";  // the title bar's text
    const char* appId = "";  // names the program to the desktop (Wayland app id, X11 class, window class)
    DrawingArea area;        // in canvas pixels
};

// What one drawing step changed in the canvas. The pixels are in the canvas
// already; the shape only lets a driver send the server something smaller
// than the pixels. Copying `rect` from the canvas is always right.
struct DrawnShape {
    enum class Kind {
        Pixels,  // anything: take the pixels from the canvas
        Solid,   // every pixel of `rect` is now `rgb`
        Stencil,  // the pixels whose bit in `mask` is 1 are now `rgb`; the others are as they were
    };
    Kind kind = Kind::Pixels;
    PixelRect rect;  // in canvas coordinates, clipped, never empty
    std::uint32_t rgb = 0;
    // Stencil: one bit per pixel of `rect`, row after row, `maskStride` bytes a
    // row, the leftmost pixel in the most significant bit of its byte. The
    // mask lives only for the call of `show`: a driver copies what it keeps.
    const std::uint8_t* mask = nullptr;
    int maskStride = 0;
    // Solid: the whole canvas is its background again, as when it was made
    // (a clear); a driver that keeps pictures may start a new one.
    bool blanksCanvas = false;
};

struct WindowDriver {
    // Platform start, program thread, no lock: reaches the display, makes what
    // must exist before the drawing area is known (on Wayland the toplevel,
    // whose first configure tells its size) and measures the monitor the
    // window will open on: its room and the desktop's scale there; the core
    // chooses the drawing area from them (window_geometry.h). False,
    // with the reason in `whyNot`, when this driver's display cannot be
    // reached; the core then tries the next driver.
    bool (*prepare)(ScreenRoom& room, Reason& whyNot);
    // Program thread, no lock: opens the window described, with its thread
    // started through StartWindowThread, and returns once the window is ready
    // (true) or the attempt has failed (false). A reason left in `whyNot` is
    // printed by the core; a driver that told the user itself (a message box)
    // leaves it empty.
    bool (*openWindow)(const WindowDescription& window, Reason& whyNot);
    // Program thread, drawing lock held: puts a changed part of the canvas on the window.
    void (*show)(const DrawnShape& shape);
    // Program thread, drawing lock held: hands what `show` queued to the
    // screen now. Asked before every line of output and before every pause.
    void (*flush)();
    // Program thread, no lock: ends the window thread (StopWindowThread) and
    // lets go of the window and the connection.
    void (*closeWindow)();
};

// --- Offered by the core's driver host (driver_host.cpp) to the driver ---

// The off-screen copy; read it only with the drawing lock held.
const Canvas& DrawingCanvas();
// Taken by every drawing operation and by the window thread's repainting.
std::mutex& DrawingLock();

// Keys that count and the window's closing go to the keyboard companion:
// ReportWindowEvent (key_hook.h), on the window thread.

// The window's geometry: one record, kept by the core (window_geometry.h).
// A driver reports what its window system says and shows what the core
// decided. Each report may change the drawing area, and with it the canvas,
// whose top left part keeps its pixels. Called on the program's thread before
// openWindow starts the window thread (no lock), or else with the drawing lock held.
// The window is on this monitor now (it opened, moved, the one it was on
// went, or its room or scale changed).
const WindowGeometry& ReportMonitor(const ScreenRoom& monitor);
// The window system gave the window this size, in window pixels.
const WindowGeometry& ReportWindowSize(WindowSize given);
// The record as last decided.
const WindowGeometry& CurrentGeometry();
