// A pause that ends within a millisecond of the time asked, on a system whose
// sleeps end only at its timer's ticks, without a busy wait of more than about
// 2 ms. Free of <windows.h> so that it is tested on any system.
#pragma once

#include <cstdint>

// The most a pause gives way to other threads in a loop instead of sleeping, in
// microseconds: a core kept busy for that long in each cycle costs next to nothing.
constexpr std::int64_t GivingWayLimit = 2000;

// What the way of sleeping at hand promises, in microseconds.
struct SleepPromise {
    std::int64_t unit;      // sleeps are asked in whole multiples of it (1000 for a millisecond sleep)
    std::int64_t lateness;  // the most a sleep ends after the time asked
};

// One step of a pause.
struct WaitStep {
    enum class Kind {
        Done,     // the time asked has passed
        Sleep,    // sleep `microseconds`, a multiple of the unit
        GiveWay,  // let other ready threads run, then look at the clock again
    };
    Kind kind = Kind::Done;
    std::int64_t microseconds = 0;
};

// The pause's plan for `left` microseconds still to wait: sleep while even a
// late sleep ends in time, then give way for what is left, which is then under
// the lateness and a unit. Where that would give way for more than
// GivingWayLimit (a sleep as late as a whole default tick), it sleeps instead
// and ends late by at most the lateness.
WaitStep NextWaitStep(std::int64_t left, const SleepPromise& promise);

struct WaitingClock {
    // A monotonic clock, in microseconds.
    std::int64_t (*now)();
    // What the best way of sleeping at hand promises now.
    SleepPromise (*promise)();
    // Sleeps about `microseconds` that way; it may end early. False when that
    // way failed before sleeping: `promise` then tells the next way.
    bool (*sleep)(std::int64_t microseconds);
    // Lets other threads that are ready run, and returns soon.
    void (*giveWay)();
};

// Pauses by NextWaitStep's plan until `milliseconds` have passed on the clock.
void WaitPrecisely(std::uint32_t milliseconds, const WaitingClock& clock);
