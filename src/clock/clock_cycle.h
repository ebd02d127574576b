// The binary clock's state, what the cycle last read and showed, and where
// on the window it shows it.
#pragma once

#include <cstdint>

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
