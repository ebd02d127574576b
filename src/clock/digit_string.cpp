// The binary digit string of an hour, minute or second.
#include "clock/digit_string.h"

Text DigitString;
std::int32_t DigitCount = 0;
std::int32_t Remainders[RemainderSlots] = {};
Text RemainderText;

void BuildDigitString(std::uint16_t value)
{
    DigitCount = 0;
    DigitString.Clear();
    RemainderText.Clear();

    while (value != 0 && DigitCount < RemainderSlots) {
        DigitCount = DigitCount + 1;
        Remainders[DigitCount - 1] = value % 2;
        value = value / 2;
    }

    // The spent parameter counts the slots back down.
    for (value = static_cast<std::uint16_t>(DigitCount); value >= 1; --value) {
        Str(Remainders[value - 1], RemainderText);
        DigitString.Append(RemainderText.At(1));
    }

    for (int pass = 1; pass <= 6; ++pass)
        if (DigitString.Length() < 6)
            DigitString.InsertInFront('0');
}
