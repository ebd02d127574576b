#pragma once
#include <cstdint>
// Our own 8 x 8 glyphs in code page 437 order. Row 0 is the top; in each row byte
// bit 7 is the leftmost pixel.
extern const std::uint8_t Font8x8[256][8];
