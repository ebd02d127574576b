// The pause on systems whose sleeps end only at timer ticks, simulated: it
// must end within a millisecond of the time asked and never give way in a
// loop for more than about 2 ms; where the ticks are made finer for it, they
// must stay finer for only a small part of each cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>

#include "platform/timeofday/precise_wait.h"

namespace {

constexpr std::int64_t DefaultTick = 15625;  // microseconds, Windows' default timer tick
constexpr std::int64_t YieldCost = 20;       // what giving way to other threads takes, microseconds

// A way of sleeping: Sleep at a timer's ticks, or a high-resolution timer.
struct SleepModel {
    std::int64_t tick;   // Sleep ends at phase + k * tick; 0: a timer that ends up to `lateness` late
    std::int64_t phase;
    bool endsEarlyToo;   // may also end at the tick before the time asked, as Sleep is documented to
    SleepPromise promise;
};

struct SimulatedSystem {
    const char* name;
    SleepModel first;
    int failsAfter;       // sleeps the first way takes before it fails; -1: never
    SleepModel fallback;  // the way taken once the first failed
    std::int64_t allowance;  // how late a pause may end
};

const SimulatedSystem* simulated = nullptr;
std::int64_t clockNow = 0;
std::int64_t yielded = 0;  // time given way in a loop rather than slept, this pause
int sleepsTaken = 0;       // by the first way, this run
bool firstFailed = false;  // this run
std::mt19937 random(2026);

const SleepModel& Current()
{
    return firstFailed ? simulated->fallback : simulated->first;
}

std::int64_t SimulatedNow()
{
    return clockNow;
}

SleepPromise SimulatedPromise()
{
    return Current().promise;
}

bool SimulatedSleep(std::int64_t microseconds)
{
    if (!firstFailed && sleepsTaken == simulated->failsAfter) {
        firstFailed = true;
        return false;
    }
    const SleepModel& model = Current();
    ++sleepsTaken;
    EXPECT_EQ(microseconds % model.promise.unit, 0) << simulated->name;
    std::int64_t asked = clockNow + microseconds;
    if (model.tick == 0) {
        clockNow = asked + static_cast<std::int64_t>(random() % (model.promise.lateness + 1));
        return true;
    }
    std::int64_t sincePhase = asked - model.phase;
    std::int64_t end = model.phase + (sincePhase + model.tick - 1) / model.tick * model.tick;
    if (model.endsEarlyToo && random() % 2 == 0 && end - model.tick > clockNow)
        end -= model.tick;
    clockNow = std::max(end, clockNow);
    return true;
}

void SimulatedGiveWay()
{
    clockNow += YieldCost;
    yielded += YieldCost;
}

// Sleep at a tick of `tick` microseconds, promising to end at most `lateness` late.
SleepModel Ticks(std::int64_t tick, std::int64_t phase, bool earlyToo, std::int64_t lateness)
{
    return {tick, phase, earlyToo, {1000, lateness}};
}

const SleepModel HighResolutionTimer{0, 0, false, {1, 2000}};
const SleepModel RaisedTick = Ticks(1000, 400, true, 1000);

TEST(PreciseWait, EndsWithinAMillisecondOfTheTimeAskedAndGivesWayForAtMostTwo)
{
    const SimulatedSystem systems[] = {
        {"a high-resolution timer", HighResolutionTimer, -1, {}, 1000},
        {"Sleep at a raised 1 ms tick", Ticks(1000, 0, false, 1000), -1, {}, 1000},
        {"Sleep at a raised 1 ms tick, ending a tick early too", RaisedTick, -1, {}, 1000},
        {"exact sleeps", Ticks(1, 0, false, 1000), -1, {}, 1000},
        {"a timer that fails at its first wait", HighResolutionTimer, 0, RaisedTick, 1000},
        {"a timer that fails part-way", HighResolutionTimer, 2, RaisedTick, 1000},
        // No finer tick to be had: a busy wait of up to a tick would be the only
        // way to end in time, so the pause ends late instead, by up to a tick.
        {"Sleep at the default tick", Ticks(DefaultTick, 0, false, 16000), -1, {}, DefaultTick},
        {"the default tick at a random phase, ending a tick early too",
         Ticks(DefaultTick, 1 + static_cast<std::int64_t>(random() % DefaultTick), true, 16000), -1, {},
         DefaultTick},
    };
    const std::uint32_t pauses[] = {1000, 1, 2, 3, 15, 16, 250, 65535, 0};
    for (const auto& system : systems) {
        simulated = &system;
        WaitingClock clock{SimulatedNow, SimulatedPromise, SimulatedSleep, SimulatedGiveWay};
        clockNow = 1234567;
        for (std::uint32_t pause : pauses) {
            for (int run = 0; run < 50; ++run) {
                sleepsTaken = 0;
                firstFailed = false;
                clockNow += random() % 20000;  // the cycle's drawing, which moves the start against the ticks
                std::int64_t start = clockNow;
                yielded = 0;
                WaitPrecisely(pause, clock);
                std::int64_t took = clockNow - start;
                ASSERT_GE(took, std::int64_t{pause} * 1000) << system.name << ", " << pause << " ms";
                ASSERT_LE(took, std::int64_t{pause} * 1000 + system.allowance) << system.name << ", " << pause << " ms";
                ASSERT_LE(yielded, GivingWayLimit + YieldCost) << system.name << ", " << pause << " ms";
            }
        }
    }
}

TEST(PreciseWait, EachStepOfThePlan)
{
    const SleepPromise timer{1, 2000};
    const SleepPromise raised{1000, 1000};
    const SleepPromise tick{1000, 16000};
    const struct {
        const char* name;
        std::int64_t left;
        SleepPromise promise;
        WaitStep::Kind kind;
        std::int64_t microseconds;
    } cases[] = {
        {"nothing left", 0, raised, WaitStep::Kind::Done, 0},
        {"past the time", -300, timer, WaitStep::Kind::Done, 0},
        {"a timer sleeps all but its lateness", 1000000, timer, WaitStep::Kind::Sleep, 998000},
        {"a timer, just over its lateness", 2500, timer, WaitStep::Kind::Sleep, 500},
        {"within a timer's lateness: give way", 2000, timer, WaitStep::Kind::GiveWay, 0},
        {"whole milliseconds that end in time", 2999, raised, WaitStep::Kind::Sleep, 1000},
        {"under a millisecond and the lateness: give way", 1999, raised, WaitStep::Kind::GiveWay, 0},
        {"a tick sleeps whole milliseconds short of its lateness", 40000, tick, WaitStep::Kind::Sleep, 24000},
        {"within a tick, over the limit: sleep to the limit, ending late", 10000, tick, WaitStep::Kind::Sleep, 8000},
        {"within a tick, at the limit: give way", 2000, tick, WaitStep::Kind::GiveWay, 0},
        {"within a tick, a part of a millisecond over the limit", 2300, tick, WaitStep::Kind::Sleep, 1000},
    };
    for (const auto& c : cases) {
        WaitStep step = NextWaitStep(c.left, c.promise);
        EXPECT_EQ(step.kind, c.kind) << c.name;
        EXPECT_EQ(step.microseconds, c.microseconds) << c.name;
    }
}

TEST(PreciseWait, TheResolutionIsRaisedOnlyForThePausesEnd)
{
    const std::int64_t finest = 1000;
    const struct {
        const char* name;
        std::int64_t left;
        PauseTimer timer;
        std::int64_t raisedPeriod;
        ResolutionPlan expected;
    } cases[] = {
        {"a precise timer needs no finer tick", 1000000, PauseTimer::Precise, finest, {0, false}},
        {"ticks that cannot be raised", 1000000, PauseTimer::Ticks, 0, {0, false}},
        {"ticks no finer than the default gain nothing", 1000000, PauseTimer::Ticks, 16000, {0, false}},
        {"a second: the default tick until the lead", 1000000, PauseTimer::Ticks, finest, {968000, true}},
        {"whole milliseconds at the default tick", 1000500, PauseTimer::Ticks, finest, {968000, true}},
        {"a 2 ms period still gains", 250000, PauseTimer::Ticks, 2000, {218000, true}},
        {"just over the lead: under a millisecond is no sleep", 32900, PauseTimer::Ticks, finest, {0, true}},
        {"a pause within the lead is raised whole", 15000, PauseTimer::Ticks, finest, {0, true}},
        {"nothing left", 0, PauseTimer::Ticks, finest, {0, false}},
    };
    for (const auto& c : cases) {
        const ResolutionPlan plan = PlanPauseResolution(c.left, c.timer, c.raisedPeriod);
        EXPECT_EQ(plan.defaultSleep, c.expected.defaultSleep) << c.name;
        EXPECT_EQ(plan.raise, c.expected.raise) << c.name;
    }
}

// Sleep at the default tick, which the pause may raise to 1 ms for a while.
// The finer tick begins only at the first default tick after the raise, the
// latest a system takes to switch.
struct RaisableTicks {
    const char* name;
    std::int64_t phase;  // of the default tick
    bool endsEarlyToo;
    bool raiseWorks;
};

const RaisableTicks* raisable = nullptr;
std::int64_t raisedSince = -1;  // when the tick was made finer; -1 while it is not
std::int64_t raisedTotal = 0;   // time spent at the finer tick, this run

std::int64_t NextDefaultTick(std::int64_t at)
{
    const std::int64_t since = at - raisable->phase;
    return raisable->phase + (since + DefaultTick - 1) / DefaultTick * DefaultTick;
}

SleepPromise RaisablePromise()
{
    return raisedSince >= 0 ? SleepPromise{1000, 1000} : SleepPromise{1000, DefaultTickLateness};
}

bool RaisableSleep(std::int64_t microseconds)
{
    EXPECT_EQ(microseconds % 1000, 0) << raisable->name;
    const std::int64_t asked = clockNow + microseconds;
    std::int64_t end = NextDefaultTick(asked);
    std::int64_t unit = DefaultTick;
    if (raisedSince >= 0) {
        const std::int64_t fineFrom = NextDefaultTick(raisedSince + 1);
        if (asked > fineFrom) {
            end = fineFrom + (asked - fineFrom + 999) / 1000 * 1000;
            unit = 1000;
        }
    }
    if (raisable->endsEarlyToo && random() % 2 == 0 && end - unit > clockNow)
        end -= unit;
    clockNow = std::max(end, clockNow);
    return true;
}

bool RaiseTick()
{
    if (!raisable->raiseWorks)
        return false;
    EXPECT_LT(raisedSince, 0) << raisable->name << ": raised twice";
    raisedSince = clockNow;
    return true;
}

void LowerTick()
{
    EXPECT_GE(raisedSince, 0) << raisable->name << ": lowered without a raise";
    raisedTotal += clockNow - raisedSince;
    raisedSince = -1;
}

TEST(PreciseWait, OnTicksTheFinerTickTakesASmallShareOfEachCycleAndThePauseStillEndsOnTime)
{
    const RaisableTicks systems[] = {
        {"the default tick raised to 1 ms", 0, false, true},
        {"at a random phase, ending a tick early too", 1 + static_cast<std::int64_t>(random() % DefaultTick), true,
         true},
        // Without a finer tick a busy wait of up to a tick would be the only way
        // to end in time, so the pause ends late instead, by up to a tick.
        {"the raise refused", 0, true, false},
    };
    const WaitingClock clock{SimulatedNow, RaisablePromise, RaisableSleep, SimulatedGiveWay};
    const TimerResolution resolution{1000, RaiseTick, LowerTick};
    for (const auto& system : systems) {
        raisable = &system;
        raisedTotal = 0;
        clockNow = 7654321;
        const std::int64_t runStart = clockNow;
        const std::int64_t allowance = system.raiseWorks ? 1000 : DefaultTick;
        for (int cycle = 0; cycle < 200; ++cycle) {
            clockNow += random() % 20000;  // the cycle's drawing
            const std::int64_t start = clockNow;
            yielded = 0;
            WaitPrecisely(1000, clock, PauseTimer::Ticks, resolution);
            const std::int64_t took = clockNow - start;
            ASSERT_GE(took, 1000000) << system.name;
            ASSERT_LE(took, 1000000 + allowance) << system.name;
            ASSERT_LE(yielded, GivingWayLimit + YieldCost) << system.name;
            ASSERT_LT(raisedSince, 0) << system.name << ": left raised";
        }
        const double share = static_cast<double>(raisedTotal) / static_cast<double>(clockNow - runStart);
        std::printf("%s: the finer tick held %.1f %% of each cycle\n", system.name, share * 100);
        RecordProperty(system.name, static_cast<int>(share * 1000));  // per mille
        // Raised for the whole pause, as before, it would be about 99 %.
        EXPECT_LE(share, 0.05) << system.name;
        if (system.raiseWorks)
            EXPECT_GT(share, 0.0) << system.name;
        else
            EXPECT_EQ(share, 0.0) << system.name;
    }
}

}  // namespace
