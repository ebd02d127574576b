// Local time and sleeping on POSIX systems.
// Relies on: glibc's tzset re-reading TZ and /etc/localtime when they change,
// so a change of time zone shows while the clock runs.
#include <cerrno>
#include <ctime>

#include "platform/timeofday/clock_source.h"

LocalTime SystemLocalTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tzset();
    tm local{};
    localtime_r(&now.tv_sec, &local);
    LocalTime time;
    time.hour = static_cast<std::uint16_t>(local.tm_hour);
    time.minute = static_cast<std::uint16_t>(local.tm_min);
    time.second = static_cast<std::uint16_t>(local.tm_sec);
    time.millisecond = static_cast<std::uint16_t>(now.tv_nsec / 1000000);
    return time;
}

void SystemSleep(std::uint16_t milliseconds)
{
    // A relative nanosleep: a clock sped up from outside shortens it as well.
    timespec rest{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}
