// Turns one time field into six binary digits, most significant first.
#pragma once

#include <cstdint>

#include "platform/runtime/text.h"

constexpr int RemainderSlots = 6;

extern Text DigitString;  // the result, read by DrawDigitRow right afterwards
extern std::int32_t DigitCount;
extern std::int32_t Remainders[RemainderSlots];  // slot k (from 1) at index k - 1
extern Text RemainderText;

// Values of 64 and more keep their six lowest digits: there are only six slots.
void BuildDigitString(std::uint16_t value);
