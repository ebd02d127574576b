// Painting the Wayland window: each flush commits what the program drew at
// once, from the program's thread under the drawing lock, so that every row
// is with the compositor before its line is written; the window thread
// commits only what a flush could not (every buffer held) and what a
// configure or a new scale asks for.
#pragma once

#include <vector>

#include "platform/graphics/canvas.h"
#include "platform/graphics/driver.h"
#include "platform/graphics/drawing_history.h"
#include "platform/graphics/wayland/shm_buffers.h"
#include "platform/graphics/wayland/wayland_window.h"

namespace wayland {

// Owned by wayland_driver.cpp beside the link; once the window thread runs,
// guarded by the drawing lock like the link.
struct Painter {
    ShmBuffers buffers;
    DrawingArea area;  // written by openWindow before the window thread starts, then only read
    PixelRect drawn;   // canvas pixels drawn since the last commit took them
    // The drawings of the last few pictures, so that a buffer and the
    // compositor take only the pixels that changed since they last did.
    DrawingHistory history;
    DrawingHistory::Mark committed;  // what the last commit showed
    bool committedKnown = false;
    std::vector<PixelRect> parts;  // kept to spare an allocation a paint
};

// Program thread, drawing lock held: notes a drawing made on the canvas.
void NoteDrawn(Painter& painter, const DrawnShape& shape);
// Program thread, before the window thread starts: a blank canvas, nothing drawn.
void ForgetDrawn(Painter& painter);

// Drawing lock held, either thread: commits a buffer that shows the canvas as
// it is, if anything changed since the last commit (a drawing, a configure, a
// new size or scale) and a buffer is free; what finds every buffer held waits
// for a release (PaintWaiting). A new size or scale is only ever taken on the
// window thread: it arrives in a dispatch, after which that thread paints in
// the same hold of the lock, so the program's thread only copies and commits
// and never calls into libdecor. False only when no buffer could be made;
// `error` then holds why. `beforeLine` (a flush's) may take a spare buffer
// where every one is held, so that the row goes before its line.
bool Paint(Link& link, Painter& painter, int& error, bool beforeLine = false);
// Drawing lock held: something is left for the next Paint.
bool PaintWaiting(const Link& link, const Painter& painter);
// Lets go of the buffers, before the window goes.
void ForgetPainting(Painter& painter);

}  // namespace wayland
