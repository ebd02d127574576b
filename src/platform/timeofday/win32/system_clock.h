// What the Windows clock needs from the way the process ends.
#pragma once

// Any thread, just before the process ends, whichever way: gives back the
// timer period the clock raised (timer_period_rule.h). Later pauses raise nothing.
void EndTimerPeriod();
