// Draws DigitString as one row of squares and ends the row's line of output.
#pragma once

#include <cstdint>

// Columns `firstColumn` to 6: a filled square for "1", an outline for "0",
// nothing for any other character; then one empty line on standard output.
void DrawDigitRow(std::int32_t firstColumn, std::uint16_t top);
