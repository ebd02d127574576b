// GetTime on top of the current clock source.
#include "platform/timeofday/timeofday.h"

#include "platform/timeofday/clock_source.h"

namespace {
ClockSource source{SystemLocalTime, SystemSleep};
}

void SetClockSource(ClockSource newSource)
{
    source = newSource;
}

const ClockSource& CurrentClockSource()
{
    return source;
}

void GetTime(std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second, std::uint16_t& sec100)
{
    LocalTime now = source.now();
    hour = now.hour;
    minute = now.minute;
    second = now.second;
    sec100 = static_cast<std::uint16_t>(now.millisecond / 10);
}
