// The one rule of every driver for a desktop that shows things larger: each
// canvas pixel becomes a whole s x s block of window pixels, s being the
// desktop's scale rounded down, so that no pixel is ever resampled.
#pragma once

// A desktop's scale as its programs read it: dots per inch over 96 (X11's
// Xft.dpi, Windows' DPI), or a compositor's scale.
constexpr double StandardDotsPerInch = 96.0;

// The largest whole number not above `desktopScale`, at least 1: 1.0 to 1.99
// give 1, 2.0 to 2.99 give 2. Nonsense (negative, not a number) gives 1.
int WholeScale(double desktopScale);
