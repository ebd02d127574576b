// Painting the Wayland window: each flush commits what the program drew at
// once, from the program's thread under the drawing lock, so that every row
// is with the compositor before its line is written; the window thread
// commits what a flush could not (every buffer held) and what a configure or
// a new scale asks for. Committing takes the surface and the painter alone:
// the window's geometry, libdecor and the opaque region are fitted by the
// window thread (FitWindow, wayland_window.h), which this part cannot reach.
#pragma once

#include "platform/graphics/drawing_history.h"
#include "platform/graphics/flush_plan.h"
#include "platform/graphics/wayland/shm_buffers.h"
#include "platform/graphics/wayland/wayland_window.h"

namespace wayland {

// Owned by wayland_driver.cpp beside the link; once the window thread runs,
// guarded by the drawing lock like the link.
struct Painter {
    ShmBuffers buffers;  // and their shape, as the window thread last fitted them
    // The drawings of the last few pictures: what each buffer and the last
    // commit show is a mark in it, and it tells what changed since.
    DrawingHistory history;
    BufferContent committed;  // blank until the first commit at this shape
    FlushPlan plan;  // kept to spare an allocation a commit
};

// Program thread, drawing lock held: notes a drawing made on the canvas.
void NoteDrawn(Painter& painter, const DrawnShape& shape);
// Program thread, before the window thread starts: a blank canvas, nothing drawn.
void ForgetDrawn(Painter& painter);
// Window thread, drawing lock held: buffers of this shape from now on.
void ShapeBuffers(Painter& painter, const BufferShape& shape);

// Drawing lock held, either thread: something is left to commit.
bool CommitWaiting(const Painter& painter, bool configurePending);
// Drawing lock held, either thread: commits a buffer that shows the canvas as
// it is, if anything changed since the last commit (or a configure waits for
// it, which the commit then clears) and a buffer is free; what finds every
// buffer held waits for a release. `spare` (a flush's) may take one more
// buffer where every one is held, so that the row goes before its line.
// False only when no buffer could be made; `error` then holds why.
bool CommitPicture(wl_surface* surface, Painter& painter, bool& configurePending, bool spare, int& error);
// Lets go of the buffers, before the window goes.
void ForgetPainting(Painter& painter);

}  // namespace wayland
