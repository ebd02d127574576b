// The drawing side of the X11 driver: what reaches the window, from the
// program's drawing and from the window thread's repainting alike.
#pragma once

#include <cstdint>

#include "platform/graphics/driver.h"

// Program thread, before the window exists: reads the screen's pixel format,
// which the drawing follows from then on. False, with the reason, when the
// screen's pixels are not of a kind we can write.
bool PrepareDrawing(Reason& whyNot);
// Program thread, no lock held: starts drawing on the window over the
// program's connection, each canvas pixel a block of the core's block scale
// (CurrentGeometry). False, with the reason, when it cannot.
bool AttachDrawing(std::uint32_t window, Reason& whyNot);
// Program thread, after the window thread has ended.
void DetachDrawing();

// Drawing lock held.
void ShowOnX11(const DrawnShape& shape);
void FlushX11();
// Window thread, drawing lock held: puts the canvas's part of `rect` (window
// pixels) back on the window and sends it. Does nothing before attaching or
// after detaching.
void RepaintX11(const PixelRect& rect);
// Either thread, drawing lock held, after a report to the core: draws each
// canvas pixel as a block of the core's block scale from now on; where that
// is new, the picture is drawn again at it at once. Before attaching, nothing.
void FollowGeometryX11();
