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
#include "platform/runtime/text.h"

// What a driver measures at platform start, as its platform states it.
struct ScreenRoom {
    int width = 0;   // window pixels the drawing area may take, each way
    int height = 0;
    bool maximised = false;   // the window opens maximised rather than at its own size
    double desktopScale = 1;  // 1, 1.25, 2, 3.5...: dots per inch over 96, or a compositor's scale
};

// The canvas and its blocks, chosen by the core from a ScreenRoom (scale_rule.h).
struct DrawingArea {
    int width = 0;   // in canvas pixels
    int height = 0;
    bool maximised = false;  // open the window maximised rather than at its own size
    // Window pixels per canvas pixel, each way, at start: the window is `scale`
    // times the drawing area. Later changes come from DesktopScaleChanged.
    int scale = 1;
};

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
    // whose first configure tells its size) and measures the room and the
    // desktop's scale; the core chooses the drawing area from them. False,
    // with the reason in `whyNot`, when this driver's display cannot be
    // reached; the core then tries the next driver.
    bool (*prepare)(ScreenRoom& room, Text& whyNot);
    // Program thread, no lock: opens the window described, with its thread
    // started through StartWindowThread, and returns once the window is ready
    // (true) or the attempt has failed (false). A reason left in `whyNot` is
    // printed by the core; a driver that told the user itself (a message box)
    // leaves it empty.
    bool (*openWindow)(const WindowDescription& window, Text& whyNot);
    // Program thread, drawing lock held: puts a changed part of the canvas on the window.
    void (*show)(const DrawnShape& shape);
    // Program thread, drawing lock held: hands what `show` queued to the
    // screen now. Asked before every line of output and before every pause.
    void (*flush)();
    // Program thread, no lock: ends the window thread (StopWindowThread) and
    // lets go of the window and the connection.
    void (*closeWindow)();
};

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

// Any thread, any lock: the desktop's scale is now `desktopScale` (as
// ScreenRoom states it). Gives the block scale to draw at from now on, by the
// core's rule for the room measured at start; the drawing area keeps its size.
int DesktopScaleChanged(double desktopScale);
