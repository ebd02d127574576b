// The one source of time behind GetTime and Delay. The system's clock serves
// the program; tests swap in a virtual clock so whole runs take no real time.
#pragma once

#include <cstdint>

struct LocalTime {
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t millisecond = 0;
};

struct ClockSource {
    LocalTime (*now)();
    void (*sleep)(std::uint16_t milliseconds);
};

// The system's local time of day and a sleep that a sped-up clock shortens too.
LocalTime SystemLocalTime();
void SystemSleep(std::uint16_t milliseconds);

void SetClockSource(ClockSource source);
const ClockSource& CurrentClockSource();
