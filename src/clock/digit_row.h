// Draws DigitString as one row of squares and ends the row's line of output.
#pragma once

#include <cstdint>

// Where the square of column `column` (1 to 6) stands, both edges included:
// 21 pixels wide at a pitch of 25, and as tall as wide from the row's top.
constexpr std::int32_t LastColumn = 6;
constexpr std::int32_t SquareLeft(std::int32_t column) { return 25 * column + 10; }
constexpr std::int32_t SquareRight(std::int32_t column) { return 25 * column + 30; }
constexpr std::int32_t SquareBottom(std::int32_t top) { return top + 20; }

// Columns `firstColumn` to 6: a filled square for "1", an outline for "0",
// nothing for any other character; then one empty line on standard output.
void DrawDigitRow(std::int32_t firstColumn, std::uint16_t top);
