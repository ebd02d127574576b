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
// Where the system cannot tell the time (POSIX: clock_gettime or localtime_r
// fail; Windows' GetLocalTime cannot), the time is the last one it told
// (00:00:00 before any) and the first such failure is told once on standard
// error; the clock goes on (time_reading.h). Called on the program's thread only.
LocalTime SystemLocalTime();
void SystemSleep(std::uint16_t milliseconds);

void SetClockSource(ClockSource source);
const ClockSource& CurrentClockSource();
