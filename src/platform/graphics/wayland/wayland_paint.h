// Painting the Wayland window at the compositor's pace: what the program
// drew is noted under the drawing lock; the window thread copies it into a
// shared-memory buffer and commits it once the compositor asked for a frame.
#pragma once

#include "platform/graphics/canvas.h"
#include "platform/graphics/driver.h"
#include "platform/graphics/wayland/shm_buffers.h"

namespace wayland {

extern ShmBuffers buffers;  // owned like the connection
extern DrawingArea openArea;  // written by openWindow before the window thread starts, then only read

// Program thread, drawing lock held: notes pixels drawn on the canvas.
void NoteDrawn(const PixelRect& rect);
// Program thread, drawing lock held: true once for what was drawn since the
// window thread last took it, when that thread should be woken.
bool WakeNeeded();
// Program thread, before the window thread starts: nothing drawn, nothing woken.
void ForgetDrawn();

// Window thread: commits a buffer that shows the canvas as it is, if anything
// changed and the compositor has asked for a frame. False only when no buffer
// could be made; `error` then holds why.
bool Paint(int& error);

}  // namespace wayland
