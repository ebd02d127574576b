// The pause on systems whose sleeps end only at timer ticks, simulated: it
// must end within a millisecond of the time asked without long busy waits.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "platform/timeofday/precise_wait.h"

namespace {

constexpr std::int64_t DefaultTick = 15625;  // microseconds, Windows' default timer tick
constexpr std::int64_t YieldCost = 20;       // what giving way to other threads takes, microseconds

struct SimulatedSystem {
    const char* name;
    std::int64_t tick;   // sleeps end at phase + k * tick; 0: exactly when asked
    std::int64_t phase;
    bool endsEarlyToo;   // may also end at the tick before the time asked, as Sleep is documented to
    std::int64_t lateness;
};

const SimulatedSystem* simulated = nullptr;
std::int64_t clockNow = 0;
std::int64_t yielded = 0;  // time spent giving way rather than sleeping
std::mt19937 random(2026);

std::int64_t SimulatedNow()
{
    return clockNow;
}

void SimulatedSleep(std::uint32_t milliseconds)
{
    if (milliseconds == 0) {
        clockNow += YieldCost;
        yielded += YieldCost;
        return;
    }
    std::int64_t asked = clockNow + std::int64_t{milliseconds} * 1000;
    if (simulated->tick == 0) {
        clockNow = asked;
        return;
    }
    std::int64_t sincePhase = asked - simulated->phase;
    std::int64_t end = simulated->phase + (sincePhase + simulated->tick - 1) / simulated->tick * simulated->tick;
    if (simulated->endsEarlyToo && random() % 2 == 0 && end - simulated->tick > clockNow)
        end -= simulated->tick;
    clockNow = end;
}

TEST(PreciseWait, EndsWithinAMillisecondOfTheTimeAskedWithoutLongBusyWaits)
{
    const SimulatedSystem systems[] = {
        {"sleeps rounded up to the default tick", DefaultTick, 0, false, DefaultTick},
        {"default tick at a random phase", DefaultTick, 1 + static_cast<std::int64_t>(random() % DefaultTick),
         false, DefaultTick},
        {"default tick, sleeps ending a tick early too", DefaultTick, 7919, true, DefaultTick},
        {"a 1 ms tick", 1000, 400, false, 1000},
        {"exact sleeps", 0, 0, false, 1000},
    };
    const std::uint32_t pauses[] = {1000, 1, 15, 16, 250, 65535, 0};
    for (const auto& system : systems) {
        simulated = &system;
        WaitingClock clock{SimulatedNow, SimulatedSleep, system.lateness};
        clockNow = 1234567;
        for (std::uint32_t pause : pauses) {
            for (int run = 0; run < 50; ++run) {
                clockNow += random() % 20000;  // the cycle's drawing, which moves the start against the ticks
                std::int64_t start = clockNow;
                yielded = 0;
                WaitPrecisely(pause, clock);
                std::int64_t took = clockNow - start;
                ASSERT_GE(took, std::int64_t{pause} * 1000) << system.name << ", " << pause << " ms";
                ASSERT_LE(took, std::int64_t{pause} * 1000 + 1000) << system.name << ", " << pause << " ms";
                ASSERT_LE(yielded, system.lateness + 1000 + YieldCost) << system.name << ", " << pause << " ms";
            }
        }
    }
}

}  // namespace
