// Local time and sleeping on Windows.
// Relies on: GetLocalTime applying the current time zone at each call, so a
// change of zone shows while the clock runs.
#include <windows.h>

#include "platform/timeofday/clock_source.h"

LocalTime SystemLocalTime()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    LocalTime time;
    time.hour = now.wHour;
    time.minute = now.wMinute;
    time.second = now.wSecond;
    time.millisecond = now.wMilliseconds;
    return time;
}

void SystemSleep(std::uint16_t milliseconds)
{
    Sleep(milliseconds);
}
