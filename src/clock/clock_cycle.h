// The binary clock's state: what the cycle last read and showed.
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
