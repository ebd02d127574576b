// The binary clock's state, what the cycle last read and showed, and where
// on the window it shows it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "clock/digit_row.h"
#include "platform/runtime/text.h"

extern std::int16_t GraphDriver;
extern std::int16_t GraphMode;
extern std::uint16_t Hour;
extern std::uint16_t Minute;
extern std::uint16_t Second;
extern std::uint16_t Hundredths;
extern Text HourText;
extern Text MinuteText;
extern Text SecondText;
extern Text TimeText;

// Where the time stands as text: its top left corner.
constexpr std::int16_t TextLeft = 10;
constexpr std::int16_t TextTop = 10;

// Where a row of squares stands: its first column (the columns run to 6) and its top.
struct RowPlace {
    std::int32_t firstColumn;
    std::uint16_t top;
};
// Hours stop at 23 and need no column worth 32.
constexpr RowPlace HourRow{2, 20};
constexpr RowPlace MinuteRow{1, 50};
constexpr RowPlace SecondRow{1, 80};

// How far the picture reaches: the text's eight 8-pixel cells ("HH:MM:SS")
// and the last column of the lowest row. The window is kept at least this large.
constexpr std::int32_t TextCells = 8;
constexpr std::int32_t FaceRight = std::max(TextLeft + 8 * TextCells - 1, SquareRight(LastColumn));
constexpr std::int32_t FaceBottom =
    std::max({TextTop + 7, SquareBottom(HourRow.top), SquareBottom(MinuteRow.top), SquareBottom(SecondRow.top)});
