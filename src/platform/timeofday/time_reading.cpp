// The rule for a failed reading of the time of day.
#include "platform/timeofday/time_reading.h"

#include "platform/runtime/runtime.h"

bool ShownTime::Take(const ClockReading& reading)
{
    if (reading.read) {
        last = reading.time;
        return false;
    }
    if (failureTold)
        return false;
    failureTold = true;
    return true;
}

Text ReadingFailureLine(const char* call, const char* reason)
{
    Text line(MessagePrefix);
    line.Append(Text("the time of day could not be read ("));
    line.Append(Text(call));
    line.Append(Text(": "));
    line.Append(Text(reason));
    line.Append(Text("); the clock shows the last time it read"));
    return line;
}
