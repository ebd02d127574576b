// Between the two halves of the X11 driver: the window thread's side opens
// and closes the window, the drawing side puts the canvas on it.
#pragma once

#include <cstdint>

#include "platform/graphics/driver.h"

// Starts drawing on the window, over the connection the screen was measured
// on (or a new one). False, after telling the user why, when it cannot.
bool AttachDrawing(std::uint32_t window);
void DetachDrawing();

// "Window creation failed: " and the reason, on standard error.
void ReportWindowFailure(const char* what, const char* detail);
