// The one rule that turns a desktop's scale into the whole blocks the clock
// is drawn in. A driver says what its platform states (the screen's room and
// the desktop's scale); the core alone applies the rule and hands the block
// scale back, so that no driver decides it and no pixel is ever resampled.
#pragma once

#include "platform/graphics/driver.h"

// A desktop's scale as its programs read it: dots per inch over 96 (X11's
// Xft.dpi, Windows' DPI), or a compositor's scale.
constexpr double StandardDotsPerInch = 96.0;

// The clock's picture needs x 0 to 180 and y 0 to 100 of its drawing area.
constexpr int FaceWidth = 181;
constexpr int FaceHeight = 101;

// The largest whole number not above `desktopScale` for which a room of
// `roomWidth` x `roomHeight` window pixels still holds the face in blocks of
// it, and never below 1: 1.0 to 1.99 give 1 and 2.0 to 2.99 give 2 on any
// ordinary screen. Nonsense (negative, zero, not a number) gives 1.
int BlockScale(int roomWidth, int roomHeight, double desktopScale);

// The drawing area for the room a driver measured: the room in whole blocks
// of BlockScale, never less than one pixel each way (a screen smaller than
// the face at scale 1 gives the screen).
DrawingArea ChooseDrawingArea(const ScreenRoom& room);
