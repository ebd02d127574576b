// Local time and sleeping on Windows.
// Relies on: GetLocalTime applying the current time zone at each call, so a
// change of zone shows while the clock runs; QueryPerformanceCounter counting
// monotonically at the fixed QueryPerformanceFrequency (Windows XP and later
// promise both); a high-resolution waitable timer
// (CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, Windows 10 1803 and later:
// "CreateWaitableTimerExW") ending its wait within a few milliseconds of its
// due time.
//
// Where there is no such timer (Vista to Windows 10 1709), Sleep ends at the
// system's ticks, 15.625 ms apart by default, and may end a tick early or late
// ("Sleep function"). timeBeginPeriod ("timeBeginPeriod function", winmm,
// looked up at run time) makes the ticks finer until timeEndPeriod. Its page
// asks for it to be called "immediately before using timer services" and
// ended immediately after, since "high resolutions can also prevent the CPU
// power management system from entering power-saving modes"; before Windows
// 10 2004 the setting is global, so it costs the whole machine while it
// lasts. The pause therefore sleeps at the default tick until RaisedLead (two
// ticks) before its end and raises the resolution only for that end
// (precise_wait.h): about 2 to 3 % of each cycle rather than all of it. What
// Windows does not promise is how soon a raised resolution takes effect; the
// lead leaves a whole default tick after the switch for it. timeBeginPeriod
// rather than ntdll's NtSetTimerResolution: the same effect, documented and
// kept.
// Cannot: end a pause within a millisecond where neither can be had, or where
// Windows 11 does not honour the raised resolution (a window that is hidden,
// minimised or covered, as that page says): the pause then ends up to a tick
// (15.6 ms by default) late rather than keep a core busy for that long.
#include <windows.h>

#include <algorithm>

#include "platform/runtime/win32/system_library.h"
#include "platform/timeofday/clock_source.h"
#include "platform/timeofday/precise_wait.h"

namespace {

// As synchapi.h of Windows 10 1803 defines it; older headers lack it.
constexpr DWORD HighResolutionTimer = 0x00000002;
// How late a wait on the high-resolution timer may end, in microseconds
// (under Wine on a busy machine its waits end 1.3 to 1.9 ms late).
constexpr std::int64_t TimerLateness = 2000;
// winmm's answers, as timeapi.h defines them.
constexpr UINT TimerNoError = 0;
struct TimerCaps {
    UINT periodMin;
    UINT periodMax;
};

// Owner: the program's thread, which alone pauses; no lock. Made at the first
// pause; null where the system offers no high-resolution timer, or once it
// failed.
HANDLE preciseTimer = nullptr;
// The timer period raised for the end of the current pause, in milliseconds; 0 when not raised.
UINT raisedPeriod = 0;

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

struct Winmm {
    UINT(WINAPI* getDevCaps)(TimerCaps*, UINT) = nullptr;
    UINT(WINAPI* beginPeriod)(UINT) = nullptr;
    UINT(WINAPI* endPeriod)(UINT) = nullptr;
};

const Winmm& WinmmFunctions()
{
    static const Winmm winmm = [] {
        HMODULE library = SystemLibrary(L"winmm.dll");
        Winmm found;
        found.getDevCaps = SystemFunction<decltype(found.getDevCaps)>(library, "timeGetDevCaps");
        found.beginPeriod = SystemFunction<decltype(found.beginPeriod)>(library, "timeBeginPeriod");
        found.endPeriod = SystemFunction<decltype(found.endPeriod)>(library, "timeEndPeriod");
        return found;
    }();
    return winmm;
}

// The finest period the timer offers (1 ms on every PC), in milliseconds; 0
// where winmm cannot raise it.
UINT FinestPeriod()
{
    static const UINT finest = [] {
        const Winmm& winmm = WinmmFunctions();
        if (winmm.beginPeriod == nullptr || winmm.endPeriod == nullptr)
            return 0u;
        TimerCaps caps{1, 1};
        if (winmm.getDevCaps == nullptr || winmm.getDevCaps(&caps, sizeof caps) != TimerNoError)
            caps.periodMin = 1;
        return std::max(1u, caps.periodMin);
    }();
    return finest;
}

// Raises the resolution to the finest period; false where it stays as it was.
bool RaiseResolution()
{
    const UINT period = FinestPeriod();
    if (raisedPeriod != 0)
        return true;
    if (period == 0 || WinmmFunctions().beginPeriod(period) != TimerNoError)
        return false;
    raisedPeriod = period;
    return true;
}

void LowerResolution()
{
    if (raisedPeriod == 0)
        return;
    WinmmFunctions().endPeriod(raisedPeriod);
    raisedPeriod = 0;
}

SleepPromise Promise()
{
    if (preciseTimer != nullptr)
        return {1, TimerLateness};
    if (raisedPeriod != 0)
        return {1000, std::int64_t{raisedPeriod} * 1000};
    return {1000, DefaultTickLateness};
}

bool SleepFor(std::int64_t microseconds)
{
    if (preciseTimer == nullptr) {
        Sleep(static_cast<DWORD>(microseconds / 1000));
        return true;
    }
    LARGE_INTEGER due;
    due.QuadPart = -10 * microseconds;  // relative, in units of 100 ns
    if (SetWaitableTimer(preciseTimer, &due, 0, nullptr, nullptr, FALSE) &&
        WaitForSingleObject(preciseTimer, INFINITE) == WAIT_OBJECT_0)
        return true;
    // A timer that failed once is not trusted again: the rest of this pause
    // sleeps at the raised resolution, and every later one as a pause on
    // ticks, both keeping their promise of ending within a millisecond.
    CloseHandle(preciseTimer);
    preciseTimer = nullptr;
    RaiseResolution();
    return false;
}

void GiveWay()
{
    Sleep(0);
}

const WaitingClock& SystemWaitingClock()
{
    static const WaitingClock clock = [] {
        preciseTimer = CreateWaitableTimerExW(nullptr, nullptr, HighResolutionTimer,
                                              TIMER_MODIFY_STATE | SYNCHRONIZE);
        return WaitingClock{MonotonicMicroseconds, Promise, SleepFor, GiveWay};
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
    const WaitingClock& clock = SystemWaitingClock();
    if (milliseconds == 0)
        return;
    const TimerResolution resolution{std::int64_t{FinestPeriod()} * 1000, RaiseResolution, LowerResolution};
    WaitPrecisely(milliseconds, clock, preciseTimer != nullptr ? PauseTimer::Precise : PauseTimer::Ticks, resolution);
    // A high-resolution timer that failed during this pause raised the
    // resolution for the rest of it.
    LowerResolution();
}
