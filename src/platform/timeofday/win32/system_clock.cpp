// Local time and sleeping on Windows.
// Relies on: GetLocalTime applying the current time zone at each call, so a
// change of zone shows while the clock runs; QueryPerformanceCounter counting
// monotonically at the fixed QueryPerformanceFrequency (Windows XP and later
// promise both); a high-resolution waitable timer
// (CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, Windows 10 1803 and later) ending
// its wait within a few milliseconds of its due time.
// Cannot: end a plain Sleep between the system's timer ticks (15.625 ms by
// default, and since Windows 10 2004 no other program's timer setting reaches
// ours): where no high-resolution timer can be made, the last part of a pause,
// under a tick and a millisecond, is a wait that gives way to other threads
// while it watches the performance counter.
#include <windows.h>

#include "platform/timeofday/clock_source.h"
#include "platform/timeofday/precise_wait.h"

namespace {

// As synchapi.h of Windows 10 1803 defines it; older headers lack it.
constexpr DWORD HighResolutionTimer = 0x00000002;
// How late a wait may end, in microseconds: on the high-resolution timer
// (under Wine on a busy machine its waits end 1.3 to 1.9 ms late), and on the
// default tick for Sleep.
constexpr std::int64_t TimerLateness = 2000;
constexpr std::int64_t TickLateness = 16000;

// Made at the first pause; only the program's thread pauses. Null where the
// system offers no high-resolution timer.
HANDLE preciseTimer = nullptr;

std::int64_t MonotonicMicroseconds()
{
    static LARGE_INTEGER frequency{};
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    // In two parts, so that a long uptime cannot overflow the product.
    std::int64_t seconds = count.QuadPart / frequency.QuadPart;
    std::int64_t rest = count.QuadPart % frequency.QuadPart;
    return seconds * 1000000 + rest * 1000000 / frequency.QuadPart;
}

void TimerSleep(std::uint32_t milliseconds)
{
    LARGE_INTEGER due;
    due.QuadPart = -10000LL * milliseconds;  // relative, in units of 100 ns
    if (milliseconds == 0 || !SetWaitableTimer(preciseTimer, &due, 0, nullptr, nullptr, FALSE) ||
        WaitForSingleObject(preciseTimer, INFINITE) != WAIT_OBJECT_0)
        Sleep(milliseconds);
}

void TickSleep(std::uint32_t milliseconds)
{
    Sleep(milliseconds);
}

const WaitingClock& SystemWaitingClock()
{
    static WaitingClock clock = [] {
        preciseTimer = CreateWaitableTimerExW(nullptr, nullptr, HighResolutionTimer,
                                              TIMER_MODIFY_STATE | SYNCHRONIZE);
        if (preciseTimer != nullptr)
            return WaitingClock{MonotonicMicroseconds, TimerSleep, TimerLateness};
        return WaitingClock{MonotonicMicroseconds, TickSleep, TickLateness};
    }();
    return clock;
}

}  // namespace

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
    WaitPrecisely(milliseconds, SystemWaitingClock());
}
