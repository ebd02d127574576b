// The window's size at a compositor's fractional scale (given in 120ths, as
// wp_fractional_scale_v1 sends it): its buffers in physical pixels and the
// whole blocks the canvas is drawn in. Free of Wayland headers so that the
// tests link it alone.
#pragma once

#include <cstdint>

// A scale of 180 is 1.5.
constexpr std::uint32_t FractionalScaleDenominator = 120;

struct FractionalLayout {
    int bufferWidth = 0;  // the window's physical size
    int bufferHeight = 0;
    int blockScale = 1;  // buffer pixels per canvas pixel, each way
    int areaWidth = 0;   // the canvas that fills the buffer in whole blocks
    int areaHeight = 0;
};

// The blocks at `scale120` (above 0): the scale rounded down, at least 1 (whole_scale.h).
int FractionalBlockScale(std::uint32_t scale120);
// A window of `logicalWidth` x `logicalHeight` at `scale120` (above 0): each
// length times the scale, rounded half away from zero as the protocol asks of
// toplevels.
FractionalLayout FractionalScaleLayout(int logicalWidth, int logicalHeight, std::uint32_t scale120);
// The logical length whose physical length at `scale120` (above 0) comes
// nearest `physical`: the window's size where the compositor leaves it to us.
int LogicalLength(int physical, std::uint32_t scale120);
