// The pause on systems whose sleeps end only at timer ticks, simulated: it
// must end within a millisecond of the time asked and never give way in a
// loop for more than about 2 ms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

}  // namespace
