// Local time and sleeping on POSIX systems.
// Relies on: glibc's tzset re-reading TZ and /etc/localtime when they change,
// so a change of time zone shows while the clock runs; a 64-bit time_t (the
// build asks for one on 32-bit systems), so that the time reads right after
// January 2038.
// Cannot: show the time when clock_gettime or localtime_r fail (a 32-bit
// time_t past 2038, a year beyond the range of int): the clock then shows the
// last time it read, as time_reading.h says.
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/runtime/runtime.h"
#include "platform/timeofday/clock_source.h"
#include "platform/timeofday/time_reading.h"

namespace {

// Owner: the program's thread, the only one that reads the time of day; no lock.
ShownTime shown;

}  // namespace

LocalTime SystemLocalTime()
{
    timespec now{};
    tm local{};
    const char* failed = nullptr;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        failed = "clock_gettime";
    } else {
        tzset();
        if (localtime_r(&now.tv_sec, &local) == nullptr)
            failed = "localtime_r";
    }
    int error = errno;

    ClockReading reading;
    reading.read = failed == nullptr;
    if (reading.read) {
        reading.time.hour = static_cast<std::uint16_t>(local.tm_hour);
        reading.time.minute = static_cast<std::uint16_t>(local.tm_min);
        reading.time.second = static_cast<std::uint16_t>(local.tm_sec);
        reading.time.millisecond = static_cast<std::uint16_t>(now.tv_nsec / 1000000);
    }
    if (shown.Take(reading)) {
        char buffer[128];
        // GNU strerror_r: safe beside the window thread, which may ask for reasons too.
        WriteLine(Stream::ErrorOutput, ReadingFailureLine(failed, strerror_r(error, buffer, sizeof buffer)));
    }
    return shown.Time();
}

void SystemSleep(std::uint16_t milliseconds)
{
    // A relative nanosleep: a clock sped up from outside shortens it as well.
    timespec rest{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}
