// Local time and sleeping on Windows.
// Relies on: GetLocalTime giving "the current local date and time"
// ("GetLocalTime function"), read anew at each call; QueryPerformanceCounter
// counting monotonically at the fixed QueryPerformanceFrequency (Windows XP
// and later promise both); a high-resolution waitable timer
// (CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, Windows 10 1803 and later:
// "CreateWaitableTimerExW") ending its wait within a few milliseconds of its
// due time, which is measured under Wine only (TimerLateness).
//
// Where there is no such timer (Vista to Windows 10 1709), Sleep ends at the
// system's ticks, 15.625 ms apart by default, and may end a tick early or late
// ("Sleep function"). timeBeginPeriod ("timeBeginPeriod function", winmm,
// looked up at run time) makes the ticks finer until timeEndPeriod, once for
// the clock's whole run (timer_period_rule.h, which writes down its cost);
// the end is EndTimerPeriod's, which the process calls on every way out.
// timeBeginPeriod rather than ntdll's NtSetTimerResolution: the same effect,
// documented and kept.
// Cannot: end a pause within a millisecond where neither can be had, or where
// Windows 11 does not honour the raised resolution (a window that is hidden,
// minimised or covered, as that page says): the pause then ends up to a tick
// (15.6 ms by default) late rather than keep a core busy for that long.
#include <windows.h>

#include <algorithm>
#include <mutex>

#include "platform/runtime/win32/system_library.h"
#include "platform/timeofday/clock_source.h"
#include "platform/timeofday/precise_wait.h"
#include "platform/timeofday/win32/system_clock.h"
#include "platform/timeofday/win32/timer_period_rule.h"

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
// The timer period: the program's thread raises it, and whichever thread ends
// the process (a console event's handler among them) gives it back. Lock:
// periodLock, made on the heap and never destroyed, so that no exit table
// runs its destructor.
std::mutex& periodLock = *new std::mutex;
TimerPeriodState periodState;
UINT raisedPeriod = 0;  // in milliseconds; 0 when not raised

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

// The finest period the timer offers (timeGetDevCaps' wPeriodMin, 1 where it
// does not answer), in milliseconds; 0 where winmm cannot raise it.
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

// The period's step for `event`, by the rule.
void TimerPeriodStep(TimerPeriodEvent event)
{
    std::lock_guard<std::mutex> lock(periodLock);
    bool begun = false;
    switch (NextTimerPeriodCall(periodState, event)) {
    case TimerPeriodCall::Begin: {
        const UINT period = FinestPeriod();
        begun = period != 0 && WinmmFunctions().beginPeriod(period) == TimerNoError;
        if (begun)
            raisedPeriod = period;
        break;
    }
    case TimerPeriodCall::End:
        WinmmFunctions().endPeriod(raisedPeriod);
        raisedPeriod = 0;
        break;
    case TimerPeriodCall::None:
        break;
    }
    periodState = AfterTimerPeriodEvent(periodState, event, begun);
}

UINT RaisedPeriod()
{
    std::lock_guard<std::mutex> lock(periodLock);
    return raisedPeriod;
}

SleepPromise Promise()
{
    if (preciseTimer != nullptr)
        return {1, TimerLateness};
    const UINT period = RaisedPeriod();
    if (period != 0)
        return {1000, std::int64_t{period} * 1000};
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
    // and every later one sleep on ticks, at the raised resolution.
    CloseHandle(preciseTimer);
    preciseTimer = nullptr;
    TimerPeriodStep(TimerPeriodEvent::PauseOnTicks);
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
    TimerPeriodStep(preciseTimer != nullptr ? TimerPeriodEvent::PauseOnPreciseTimer : TimerPeriodEvent::PauseOnTicks);
    WaitPrecisely(milliseconds, clock);
}

void EndTimerPeriod()
{
    TimerPeriodStep(TimerPeriodEvent::End);
}
