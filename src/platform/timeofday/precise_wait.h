// A pause that ends within a millisecond of the time asked, on a system whose
// sleeps end only at its timer's ticks, without a busy wait of more than about
// 2 ms; where the ticks can be made finer for a while, only the pause's end
// is waited at the finer ones. Free of <windows.h> so that it is tested on
// any system.
#pragma once

#include <cstdint>

// The most a pause gives way to other threads in a loop instead of sleeping, in
// microseconds: a core kept busy for that long in each cycle costs next to nothing.
constexpr std::int64_t GivingWayLimit = 2000;

// How late a sleep at a system's default tick may end, in microseconds
// (Windows' default tick is 15.625 ms).
constexpr std::int64_t DefaultTickLateness = 16000;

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

// The timer a pause sleeps on.
enum class PauseTimer {
    Precise,  // one that ends within a few milliseconds by itself (a high-resolution waitable timer)
    Ticks,    // sleeps that end at the system's ticks, which can perhaps be made finer
};

// How a pause on ticks is split between the default tick and a finer one.
struct ResolutionPlan {
    // Microseconds to sleep at the default tick first, whole milliseconds; 0: none.
    std::int64_t defaultSleep = 0;
    // Then make the ticks finer for the rest of the pause.
    bool raise = false;
};

// The time held at the finer tick before the deadline, in microseconds. The
// default sleep before it may end a tick late, leaving a tick; a finer tick
// that starts only at the next default one still ends a sleep over that
// tick within its own period.
constexpr std::int64_t RaisedLead = 2 * DefaultTickLateness;

// The plan for a pause `left` microseconds long on `timer`, where the finest
// period the ticks can be raised to is `raisedPeriod` microseconds (0: they
// cannot be). A precise timer needs no finer tick; ticks no finer than the
// default gain nothing; otherwise the pause sleeps at the default tick until
// RaisedLead before its end and raises the resolution only for that end.
ResolutionPlan PlanPauseResolution(std::int64_t left, PauseTimer timer, std::int64_t raisedPeriod);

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

// The system's timer resolution, which a pause on ticks may raise for a while.
struct TimerResolution {
    // The finest period it can be raised to, in microseconds; 0 where it cannot be.
    std::int64_t raisedPeriod;
    // Raises it; false where that failed, and the pause goes on at the default tick.
    bool (*raise)();
    // Lowers it again, after a raise that succeeded.
    void (*lower)();
};

// Pauses by NextWaitStep's plan until `milliseconds` have passed on the clock.
void WaitPrecisely(std::uint32_t milliseconds, const WaitingClock& clock);

// The same on `timer`, with the resolution raised only for the end of the
// pause (PlanPauseResolution) and lowered before it returns.
void WaitPrecisely(std::uint32_t milliseconds, const WaitingClock& clock, PauseTimer timer,
                   const TimerResolution& resolution);
