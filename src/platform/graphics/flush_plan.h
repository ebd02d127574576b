// What a flush does with a window buffer that shows an earlier picture: which
// canvas pixels to copy into it and which to damage when it is committed. One
// model for every buffer: each knows only what it shows (blank, as made, or
// the canvas at a mark of the drawing history), and the history answers the
// rest. Pure, so that a test stands in for a compositor that holds and lets
// go of buffers in any order.
#pragma once

#include <vector>

#include "platform/graphics/canvas.h"
#include "platform/graphics/drawing_history.h"

// What a buffer, or the last commit, shows.
struct BufferContent {
    bool blank = true;  // nothing yet: black as made (of a commit: none since the window took its size)
    DrawingHistory::Mark shows;  // otherwise the canvas as it was at this mark,
    PixelRect drawn;             // black outside this, as the canvas was outside what it had drawn
};

struct FlushPlan {
    std::vector<PixelRect> copy;    // canvas pixels that bring the buffer up to the canvas
    std::vector<PixelRect> damage;  // canvas pixels that differ from the last commit, one band of rows each
    bool damageAll = false;         // the last commit is unknown: the whole buffer is new
};

// The plan for bringing `buffer` up to the canvas as it is (`canvas` its bounds,
// `drawn` what was drawn on it since it was last blank) and committing it after
// `committed`. Every rectangle lies within the canvas. Where the history cannot
// tell (a buffer the compositor held for more pictures than it keeps), the
// plan takes what either picture drew: both are black beyond it.
void PlanFlush(const DrawingHistory& history, const BufferContent& buffer, const BufferContent& committed,
               const PixelRect& canvas, const PixelRect& drawn, FlushPlan& plan);
// Whether a commit now would show anything the last one did not.
bool PictureChangedSince(const DrawingHistory& history, const BufferContent& committed);
