// Whole runs of the clock on the memory driver with a virtual clock: every
// picture read back from the canvas, every byte of standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock/digit_row.h"
#include "clock/digit_string.h"
#include "platform/graphics/driver.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/memory/memory_driver.h"
#include "platform/keyboard/keyboard.h"
#include "platform/program.h"
#include "support/face.h"
#include "support/platform_fixture.h"

namespace {

struct Cycle {
    Face face;
    std::string output;
    int pause;
};

class ClockRunTest : public PlatformTest {
protected:
    // Runs the program; `event` is reported during the pause of cycle `eventCycle` (from 1).
    std::vector<Cycle> Run(int eventCycle, WindowEvent event = WindowEvent::Key)
    {
        std::vector<Cycle> cycles;
        onDelay = [&](int milliseconds) {
            cycles.push_back({ReadFace(DrawingCanvas()), TakeOutput(), milliseconds});
            if (static_cast<int>(cycles.size()) == eventCycle)
                ReportWindowEvent(event);
            if (cycles.size() > 100)
                ReportWindowEvent(WindowEvent::Key);  // a broken stop must not hang the suite
        };
        ProgramMain();
        return cycles;
    }
};

TEST_F(ClockRunTest, RunsOverMidnightAndStopsAfterThePauseOfTheKey)
{
    SetTime(23, 59, 58, 500);
    std::vector<Cycle> cycles = Run(4);

    const Face expected[] = {ExpectedFace(23, 59, 58), ExpectedFace(23, 59, 59), ExpectedFace(0, 0, 0),
                             ExpectedFace(0, 0, 1)};
    ASSERT_EQ(cycles.size(), 4u);
    for (size_t i = 0; i < cycles.size(); ++i) {
        EXPECT_EQ(cycles[i].face, expected[i]) << "cycle " << i + 1;
        EXPECT_EQ(cycles[i].output, "\r\n\r\n\r\n") << "cycle " << i + 1;
        EXPECT_EQ(cycles[i].pause, 1000);
    }
    EXPECT_FALSE(MemoryWindowOpen());
    EXPECT_EQ(TakeOutput(), "");
}

TEST_F(ClockRunTest, ShowsEachTimeAsTextAndBinaryRows)
{
    const struct {
        int hour, minute, second;
        const char* text;
        const char* hourRow;
        const char* minuteRow;
        const char* secondRow;
    } cases[] = {
        {9, 5, 3, "09:05:03", " 01001", "000101", "000011"},
        {0, 0, 0, "00:00:00", " 00000", "000000", "000000"},
        {23, 59, 59, "23:59:59", " 10111", "111011", "111011"},
        {10, 10, 10, "10:10:10", " 01010", "001010", "001010"},
    };
    for (const auto& c : cases) {
        SetTime(c.hour, c.minute, c.second, 990);
        ReportWindowEvent(WindowEvent::Key);  // before the first test: one cycle
        std::vector<Cycle> cycles = Run(0);
        ASSERT_EQ(cycles.size(), 1u) << c.text;
        EXPECT_EQ(cycles[0].face, (Face{c.text, c.hourRow, c.minuteRow, c.secondRow, true}));
        EXPECT_EQ(cycles[0].output, "\r\n\r\n\r\n");
        StartKeyboard();
    }
}

TEST_F(ClockRunTest, ClosingTheWindowStopsLikeAKey)
{
    SetTime(12, 0, 0);
    std::vector<Cycle> cycles = Run(2, WindowEvent::Closed);
    EXPECT_EQ(cycles.size(), 2u);
    EXPECT_FALSE(MemoryWindowOpen());
}

TEST_F(ClockRunTest, FailedWindowEndsAtTheFirstClearWithNothingOnStandardOutput)
{
    SetMemoryWindowFails(true);
    EXPECT_EXIT(ProgramMain(), ::testing::ExitedWithCode(1), "^Error: Not in graphics mode");
    EXPECT_EQ(TakeOutput(), "");
}

class DigitRowTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        OpenGraphics();
        SetFillStyle(SolidFill, White);
    }

    static std::string Row(int top)
    {
        std::string row;
        for (int column = 1; column <= 6; ++column)
            row += ReadSquare(DrawingCanvas(), column, top);
        return row;
    }
};

TEST_F(DigitRowTest, DrawsFromTheFirstColumnAndEndsOneLine)
{
    const struct {
        const char* digits;
        std::int32_t firstColumn;
        const char* row;
    } cases[] = {
        {"010111", 2, " 10111"},  // the hour row never draws weight 32
        {"111011", 1, "111011"},
        {"000000", 1, "000000"},
        {"1x0?01", 1, "1 0 01"},  // other characters leave their column empty
        {"111111", 7, "      "},
        {"111111", 0, "111111"},
        {"111111", -2147483647 - 1, "111111"},
    };
    for (const auto& c : cases) {
        ClearDevice();
        DigitString = Text(c.digits);
        DrawDigitRow(c.firstColumn, 50);
        EXPECT_EQ(Row(50), c.row) << c.digits << " from " << c.firstColumn;
        EXPECT_EQ(TakeOutput(), "\r\n") << c.digits << " from " << c.firstColumn;
        Face face = ReadFace(DrawingCanvas());
        EXPECT_TRUE(face.restBlack) << c.digits << " from " << c.firstColumn;
    }
}

}  // namespace
