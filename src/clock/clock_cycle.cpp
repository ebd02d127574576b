// The binary clock: opens the graphics window, then once a second clears it
// and shows the local time as text and as three rows of binary squares, until
// a key is pressed in the window.
#include "clock/clock_cycle.h"

#include "clock/digit_row.h"
#include "clock/digit_string.h"
#include "platform/graphics/graph.h"
#include "platform/keyboard/keyboard.h"
#include "platform/program.h"
#include "platform/timeofday/timeofday.h"

std::int16_t GraphDriver = 0;
std::int16_t GraphMode = 0;
std::uint16_t Hour = 0;
std::uint16_t Minute = 0;
std::uint16_t Second = 0;
std::uint16_t Hundredths = 0;
Text HourText;
Text MinuteText;
Text SecondText;
Text TimeText;

const PictureExtent ProgramPicture{FaceRight + 1, FaceBottom + 1};

namespace {

const Text DriverPath(" ");
const Text LeadingZero("0");
const Text Separator(":");
constexpr std::uint16_t PauseMilliseconds = 1000;

void PadBelowTen(std::uint16_t value, Text& text)
{
    if (value < 10) {
        Text padded = LeadingZero;
        padded.Append(text);
        text = padded;
    }
}

}  // namespace

void ProgramMain()
{
    DetectGraph(GraphDriver, GraphMode);
    InitGraph(GraphDriver, GraphMode, DriverPath);
    SetFillStyle(SolidFill, White);

    do {
        ClearDevice();
        GetTime(Hour, Minute, Second, Hundredths);
        Str(Hour, HourText);
        Str(Minute, MinuteText);
        Str(Second, SecondText);
        PadBelowTen(Hour, HourText);
        PadBelowTen(Minute, MinuteText);
        PadBelowTen(Second, SecondText);

        TimeText = HourText;
        TimeText.Append(Separator);
        TimeText.Append(MinuteText);
        TimeText.Append(Separator);
        TimeText.Append(SecondText);
        OutTextXY(TextLeft, TextTop, TimeText);

        BuildDigitString(Hour);
        DrawDigitRow(HourRow.firstColumn, HourRow.top);
        BuildDigitString(Minute);
        DrawDigitRow(MinuteRow.firstColumn, MinuteRow.top);
        BuildDigitString(Second);
        DrawDigitRow(SecondRow.firstColumn, SecondRow.top);

        Delay(PauseMilliseconds);
    } while (!KeyPressed());

    CloseGraph();
}
