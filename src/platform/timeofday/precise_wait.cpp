// The pause that ends on time, on top of a coarse sleep and a fine clock.
#include "platform/timeofday/precise_wait.h"

namespace {

void WaitUntil(std::int64_t deadline, const WaitingClock& clock)
{
    for (;;) {
        const WaitStep step = NextWaitStep(deadline - clock.now(), clock.promise());
        switch (step.kind) {
        case WaitStep::Kind::Done:
            return;
        case WaitStep::Kind::GiveWay:
            clock.giveWay();
            break;
        case WaitStep::Kind::Sleep:
            // A way of sleeping that failed has been dropped; the next look takes the next.
            clock.sleep(step.microseconds);
            break;
        }
    }
}

}  // namespace

WaitStep NextWaitStep(std::int64_t left, const SleepPromise& promise)
{
    if (left <= 0)
        return {WaitStep::Kind::Done, 0};
    const std::int64_t unit = promise.unit > 0 ? promise.unit : 1;
    // Whole units that end in time however late the sleep ends.
    const std::int64_t safe = (left - promise.lateness) / unit * unit;
    if (safe >= unit)
        return {WaitStep::Kind::Sleep, safe};
    if (left <= GivingWayLimit)
        return {WaitStep::Kind::GiveWay, 0};
    // Only a long busy wait could end in time: sleep up to the limit's edge and
    // accept ending late rather than keep a core busy.
    const std::int64_t rest = left - GivingWayLimit;
    return {WaitStep::Kind::Sleep, (rest + unit - 1) / unit * unit};
}

ResolutionPlan PlanPauseResolution(std::int64_t left, PauseTimer timer, std::int64_t raisedPeriod)
{
    if (timer == PauseTimer::Precise || raisedPeriod <= 0 || raisedPeriod >= DefaultTickLateness || left <= 0)
        return {};
    const std::int64_t early = (left - RaisedLead) / 1000 * 1000;
    return {early > 0 ? early : 0, true};
}

void WaitPrecisely(std::uint32_t milliseconds, const WaitingClock& clock)
{
    WaitUntil(clock.now() + std::int64_t{milliseconds} * 1000, clock);
}

void WaitPrecisely(std::uint32_t milliseconds, const WaitingClock& clock, PauseTimer timer,
                   const TimerResolution& resolution)
{
    const std::int64_t deadline = clock.now() + std::int64_t{milliseconds} * 1000;
    const ResolutionPlan plan = PlanPauseResolution(deadline - clock.now(), timer, resolution.raisedPeriod);
    // Sleep may end a tick early too; the finer wait then has more to do.
    if (plan.defaultSleep > 0)
        clock.sleep(plan.defaultSleep);
    const bool raised = plan.raise && resolution.raise();
    WaitUntil(deadline, clock);
    if (raised)
        resolution.lower();
}
