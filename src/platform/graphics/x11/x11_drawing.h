// The drawing side of the X11 driver: what reaches the window, from the
// program's drawing and from the window thread's repainting alike.
#pragma once

#include <cstdint>

#include "platform/graphics/driver.h"

// Program thread, before the window exists: reads the screen's pixel format,
// which the drawing follows from then on. False, with the reason, when the
// screen's pixels are not of a kind we can write.
bool PrepareDrawing(Text& whyNot);
// Program thread, no lock needed yet: starts drawing on the window over the
// program's connection, each canvas pixel a `scale` x `scale` block. False,
// with the reason, when it cannot.
bool AttachDrawing(std::uint32_t window, int scale, Text& whyNot);
// Program thread, after the window thread has ended.
void DetachDrawing();

// Drawing lock held.
void ShowOnX11(const DrawnShape& shape);
void FlushX11();
// Window thread, drawing lock held: puts the canvas's part of `rect` (window
// pixels) back on the window and sends it. Does nothing before attaching or
// after detaching.
void RepaintX11(const PixelRect& rect);
// Window thread, drawing lock held: the desktop's scale changed; the picture
// is drawn again at the new one, at once.
void RescaleX11(int scale);
