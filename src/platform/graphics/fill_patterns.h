// 8 x 8 masks of the named fill patterns; bit 7 of a row is its leftmost
// pixel. A set bit takes the fill colour, a clear one the background.
#pragma once

#include <cstdint>

extern const std::uint8_t FillPatterns[13][8];
