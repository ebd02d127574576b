// The bounds every length and scale the compositor tells is held to on
// arrival, so that no size the window or its buffers take can overflow or
// outgrow a screen. Free of Wayland headers so that the tests link it alone.
#pragma once

#include <cstdint>

// No output is made of pixels larger than this many of its own: a compositor
// that tells more is taken at this.
constexpr int MaxOutputScale = 16;
// The largest side of a window buffer: twice the side of an 8K screen, and
// small enough that a buffer's bytes (4 a pixel) fit the 32-bit size a
// wl_shm pool takes.
constexpr int MaxBufferSide = 16384;

// An output's scale as told (any 32-bit number), within 1 to MaxOutputScale.
int BoundedOutputScale(std::int32_t told);
// A preferred fractional scale in 120ths as told: 0 (no scale told) stays 0,
// anything else lies within 1 and MaxOutputScale.
std::uint32_t BoundedFractionalScale(std::uint32_t told);

// The logical length of a window side that wants `wanted` (a configure's
// size, up to INT32_MAX, or our own), held to at least 1 and to no more than
// `roomPhysical` (the screen's physical pixels) and MaxBufferSide hold at
// `scale120` (a scale in 120ths, at least 120).
int BoundedLogicalLength(std::int64_t wanted, int roomPhysical, std::uint32_t scale120);

// A side of the room in physical pixels, from a logical length and a whole
// scale as told: their product, or `screen` where that is smaller and known
// (above 0), never above MaxBufferSide nor below 1.
int BoundedRoomLength(std::int64_t logical, int scale, int screen);
