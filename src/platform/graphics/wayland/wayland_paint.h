// Painting the Wayland window at the compositor's pace: what the program
// drew is noted under the drawing lock; the window thread copies it into a
// shared-memory buffer and commits it once the compositor asked for a frame.
#pragma once

#include "platform/graphics/canvas.h"
#include "platform/graphics/driver.h"
#include "platform/graphics/wayland/shm_buffers.h"
#include "platform/graphics/wayland/wayland_window.h"

namespace wayland {

// Owned by wayland_driver.cpp beside the link.
struct Painter {
    ShmBuffers buffers;  // used like the connection
    DrawingArea area;    // written by openWindow before the window thread starts, then only read
    // Under the drawing lock, shared by the program's thread (NoteDrawn,
    // WakeNeeded) and the window thread (Paint): what was drawn since the window
    // thread took it, and whether the window thread was woken for it.
    PixelRect drawnSinceTaken;
    bool woken = false;
};

// Program thread, drawing lock held: notes pixels drawn on the canvas.
void NoteDrawn(Painter& painter, const PixelRect& rect);
// Program thread, drawing lock held: true once for what was drawn since the
// window thread last took it, when that thread should be woken.
bool WakeNeeded(Painter& painter);
// Program thread, before the window thread starts: nothing drawn, nothing woken.
void ForgetDrawn(Painter& painter);

// Window thread: commits a buffer that shows the canvas as it is, if anything
// changed and the compositor has asked for a frame. False only when no buffer
// could be made; `error` then holds why.
bool Paint(Link& link, Painter& painter, int& error);
// Lets go of the buffers and a frame asked for, before the window goes.
void ForgetPainting(Link& link, Painter& painter);

}  // namespace wayland
