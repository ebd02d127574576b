// A failed reading of the time of day: the clock keeps showing the last good
// time (00:00:00 before any), and only the first failure is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/timeofday/time_reading.h"

namespace {

struct Step {
    bool read;
    int hour, minute, second;  // the reading, where read
    int shownHour, shownMinute, shownSecond;
    bool told;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

const Case Cases[] = {
    {"a failure before any good reading shows midnight and is told",
     {{false, 0, 0, 0, 0, 0, 0, true}, {true, 9, 5, 3, 9, 5, 3, false}}},
    {"a failure keeps the last good time",
     {{true, 3, 14, 7, 3, 14, 7, false}, {false, 0, 0, 0, 3, 14, 7, true}, {false, 0, 0, 0, 3, 14, 7, false}}},
    {"the clock goes on once the time reads again",
     {{true, 23, 59, 59, 23, 59, 59, false}, {false, 0, 0, 0, 23, 59, 59, true}, {true, 0, 0, 1, 0, 0, 1, false}}},
    {"a later run of failures is not told again",
     {{false, 0, 0, 0, 0, 0, 0, true}, {true, 12, 0, 0, 12, 0, 0, false}, {false, 0, 0, 0, 12, 0, 0, false}}},
};

TEST(TimeReading, AFailedReadingKeepsTheLastGoodTimeAndIsToldOnce)
{
    for (const Case& testCase : Cases) {
        SCOPED_TRACE(testCase.name);
        ShownTime shown;
        int index = 0;
        for (const Step& step : testCase.steps) {
            SCOPED_TRACE(index++);
            ClockReading reading;
            reading.read = step.read;
            reading.time.hour = static_cast<std::uint16_t>(step.hour);
            reading.time.minute = static_cast<std::uint16_t>(step.minute);
            reading.time.second = static_cast<std::uint16_t>(step.second);
            EXPECT_EQ(shown.Take(reading), step.told);
            EXPECT_EQ(shown.Time().hour, step.shownHour);
            EXPECT_EQ(shown.Time().minute, step.shownMinute);
            EXPECT_EQ(shown.Time().second, step.shownSecond);
        }
    }
}

TEST(TimeReading, TheFailureLineNamesTheCallAndTheReason)
{
    Text line = ReadingFailureLine("clock_gettime", "Value too large for defined data type");
    EXPECT_EQ(std::string(line.Characters(), line.Length()),
              "binclock: the time of day could not be read (clock_gettime: Value too large for defined data type); "
              "the clock shows the last time it read");
}

}  // namespace
