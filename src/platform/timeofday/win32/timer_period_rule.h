// When the Windows clock asks for a finer timer period and when it gives it
// back. Free of <windows.h> so that the rule is tested on any system.
//
// What Windows promises: "timeBeginPeriod function" asks for the call
// "immediately before using timer services" and for timeEndPeriod
// "immediately after you are finished using the timer services", each begin
// matched by an end of the same period. "Sleep function": "If you call
// timeBeginPeriod, call it one time early in the application and make sure to
// call the timeEndPeriod function at the very end of the application", since
// "frequent calls can significantly affect the system clock, system power
// usage, and the scheduler".
//
// The rule both pages allow: the clock uses the timer from its first pause to
// its end, once a second, so a pause that sleeps on the system's ticks (no
// high-resolution waitable timer: Vista to Windows 10 1709) raises the period
// once, immediately before that first pause, and the process gives it back
// once, at its very end, whichever way it ends. A pause on the high-resolution
// timer raises nothing; one whose timer failed goes on ticks and raises it
// then. A begin that failed is not tried again, and nothing is raised after the
// end.
//
// The cost, written down: every system that lacks that timer is older than
// Windows 10 2004, where "this function affects a global Windows setting", so
// the whole system's tick stays at the finest period timeGetDevCaps offers
// while the clock runs, which "can also prevent the CPU power management
// system from entering power-saving modes".
#pragma once

enum class TimerPeriodEvent {
    PauseOnPreciseTimer,  // a pause on the high-resolution waitable timer
    PauseOnTicks,         // a pause on the system's ticks
    End,                  // the process is ending
};

struct TimerPeriodState {
    bool asked = false;   // timeBeginPeriod was called
    bool raised = false;  // and succeeded, not yet matched by timeEndPeriod
    bool ended = false;   // the end came
};

enum class TimerPeriodCall { None, Begin, End };

// The call to make on `event` in `state`.
inline TimerPeriodCall NextTimerPeriodCall(const TimerPeriodState& state, TimerPeriodEvent event)
{
    if (event == TimerPeriodEvent::End)
        return state.raised ? TimerPeriodCall::End : TimerPeriodCall::None;
    if (event == TimerPeriodEvent::PauseOnTicks && !state.asked && !state.ended)
        return TimerPeriodCall::Begin;
    return TimerPeriodCall::None;
}

// The state after `event`, where a Begin made for it succeeded or not.
inline TimerPeriodState AfterTimerPeriodEvent(TimerPeriodState state, TimerPeriodEvent event, bool begun)
{
    switch (NextTimerPeriodCall(state, event)) {
    case TimerPeriodCall::Begin:
        state.asked = true;
        state.raised = begun;
        break;
    case TimerPeriodCall::End:
        state.raised = false;
        break;
    case TimerPeriodCall::None:
        break;
    }
    if (event == TimerPeriodEvent::End)
        state.ended = true;
    return state;
}
