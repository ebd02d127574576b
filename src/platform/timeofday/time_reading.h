// What the clock shows when the system cannot tell the time: the last time it
// could read, and one line on standard error at the first failure. Free of
// system headers, so that the rule is tested on any system.
#pragma once

#include "platform/runtime/text.h"
#include "platform/timeofday/clock_source.h"

// One reading of the system's clock.
struct ClockReading {
    bool read = false;  // false: the system could not tell the time
    LocalTime time;     // the reading, where read
};

// The time of day shown, carried from one reading to the next.
// Owner: the one thread that reads the time of day (the program's); no lock.
class ShownTime {
public:
    // Takes a reading: a good one is shown, a failed one leaves the last good
    // time (00:00:00 before any). True only for the first failure of the
    // program's run, which the caller tells; later ones pass in silence, so a
    // clock that cannot read the time for hours does not flood its log.
    bool Take(const ClockReading& reading);
    const LocalTime& Time() const { return last; }

private:
    LocalTime last;
    bool failureTold = false;
};

// The line that tells a failure: the call that failed and the system's reason.
Text ReadingFailureLine(const char* call, const char* reason);
