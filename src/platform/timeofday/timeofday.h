// The time-of-day service.
#pragma once

#include <cstdint>

// The local time now; hundredths are the milliseconds divided by 10.
void GetTime(std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second, std::uint16_t& sec100);
