// Copies canvas pixels into a window buffer whose pixels may be smaller than
// the canvas's: on an output of scale s each canvas pixel becomes an s x s
// block, repeated, never smoothed.
#pragma once

#include <cstdint>

#include "platform/graphics/canvas.h"

struct BlockTarget {
    std::uint32_t* pixels = nullptr;
    int width = 0;   // in target pixels, a multiple of `scale`
    int height = 0;  // likewise
    int scale = 1;
};

// Copies `rect` (canvas coordinates) to the same place in the target, scaled;
// what lies outside the canvas or outside the target is left alone.
void CopyCanvasBlocks(const Canvas& canvas, const PixelRect& rect, const BlockTarget& target);
