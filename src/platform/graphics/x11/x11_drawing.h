// Between the two halves of the X11 driver: the window thread's side opens
// and closes the window, the drawing side puts the canvas on it.
#pragma once

#include <cstdint>

#include "platform/graphics/driver.h"

// Platform start: connects and measures the drawing area; false, with the
// reason, when the display cannot be reached.
bool MeasureX11Screen(DrawingArea& area, Text& whyNot);
// The reason a display named by DISPLAY (or none) cannot be reached.
void DisplayUnreachable(Text& whyNot);

// Starts drawing on the window, over the connection the screen was measured
// on (or a new one). False, with the reason, when it cannot.
bool AttachDrawing(std::uint32_t window, Text& whyNot);
void DetachDrawing();

// Drawing lock held.
void ShowOnX11(const DrawnShape& shape);
void FlushX11();
