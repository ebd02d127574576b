// Copies canvas pixels into a window buffer whose pixels may be smaller than
// the canvas's: at scale s each canvas pixel becomes an s x s block,
// repeated, never smoothed. Every driver draws through it at scales above 1.
#pragma once

#include <cstdint>

#include "platform/graphics/canvas.h"

struct BlockTarget {
    std::uint32_t* pixels = nullptr;
    // In target pixels; only the whole blocks that fit are written, what is
    // left at the right and bottom edge is left alone.
    int width = 0;
    int height = 0;
    int scale = 1;
    // The canvas pixel whose block is the target's top left corner: a buffer
    // of the whole window has 0, 0; a strip of a few rows has its own corner.
    int originX = 0;
    int originY = 0;
    // Bits set in every word written: a buffer format that wants its unused
    // byte set (an opaque alpha) has it at no extra pass.
    std::uint32_t setBits = 0;
};

// Copies `rect` (canvas coordinates) to its place in the target, scaled;
// what lies outside the canvas or outside the target is left alone.
void CopyCanvasBlocks(const Canvas& canvas, const PixelRect& rect, const BlockTarget& target);

// The canvas pixels under `windowRect` (window pixels, both ends included) at
// `scale`: what a repaint of that part of the window must send.
PixelRect CanvasRectUnder(const PixelRect& windowRect, int scale);
