// A pause that ends within a millisecond of the time asked, on a system whose
// sleeps end only at its timer's ticks. Free of <windows.h> so that it is
// tested on any system.
#pragma once

#include <cstdint>

struct WaitingClock {
    // A monotonic clock, in microseconds.
    std::int64_t (*now)();
    // A sleep of about that long: it may end early, and late by up to
    // `lateness`; 0 only gives way to other threads that are ready to run.
    void (*sleep)(std::uint32_t milliseconds);
    // The most, in microseconds, that a sleep may end after the time asked.
    std::int64_t lateness;
};

// Sleeps while even a late sleep would end in time, then waits out the rest,
// at most `lateness` and a millisecond, giving way to other threads.
void WaitPrecisely(std::uint32_t milliseconds, const WaitingClock& clock);
