// One row of the clock face.
#include "clock/digit_row.h"

#include "clock/digit_string.h"
#include "platform/graphics/graph.h"
#include "platform/runtime/runtime.h"

void DrawDigitRow(std::int32_t firstColumn, std::uint16_t top)
{
    // Columns below 1 name no character of the string and draw nothing, so
    // starting at 1 changes no picture and bounds the loop.
    std::int32_t column = firstColumn < 1 ? 1 : firstColumn;
    for (; column <= LastColumn; ++column) {
        std::int32_t x1 = SquareLeft(column);
        std::int32_t x2 = SquareRight(column);
        std::int32_t y1 = top;
        std::int32_t y2 = SquareBottom(top);
        char digit = DigitString.At(column);
        if (digit == '1')
            Bar(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1), static_cast<std::int16_t>(x2),
                static_cast<std::int16_t>(y2));
        else if (digit == '0')
            Rectangle(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1), static_cast<std::int16_t>(x2),
                      static_cast<std::int16_t>(y2));
    }
    WriteLn();
    IOCheck();
    // The output check must stay a call with this row's frame below it: as the
    // row's last jump it would report the cycle's address and leave the row out
    // of the chain of callers. An empty statement the compiler may not drop or
    // move keeps the check from being the row's last act, under GCC and clang alike.
    asm volatile("");
}
