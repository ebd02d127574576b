// The driver host: the graphics core's side of the window driver boundary.
// It chooses the program's driver at platform start and keeps what the
// services of driver.h hand the drivers: the canvas, the drawing lock and the
// window's geometry record. The classic operations (graph.cpp) draw through it.
#pragma once

#include "platform/graphics/canvas.h"
#include "platform/graphics/driver.h"
#include "platform/graphics/graph.h"
#include "platform/runtime/reason.h"

// Platform start, program thread, no lock: tries the program's drivers, best
// first, keeps the first whose display answers and its monitor's geometry.
void ChooseDriver(const ProgramWindow& program);
// The chosen driver; null where no display answered.
const WindowDriver* ChosenDriver();
// Why no driver was chosen: each driver's reason, joined by "; ".
const Reason& WhyNoDriver();
// The window to open, its drawing area taken from the geometry as last
// decided. Program thread, no lock (before the window thread runs).
const WindowDescription& WindowToOpen();
// The canvas the classic operations draw into: drawing lock held, or no
// window thread running.
Canvas& HostCanvas();
