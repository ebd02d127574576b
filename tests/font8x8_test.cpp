// Checks on the hand-drawn font that catch slips in editing the bit patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/graphics/font8x8.h"

namespace {

bool IsBlank(int code)
{
    const std::uint8_t* rows = Font8x8[code];
    return std::all_of(rows, rows + 8, [](std::uint8_t row) { return row == 0; });
}

bool SameGlyph(int a, int b)
{
    return std::equal(std::begin(Font8x8[a]), std::end(Font8x8[a]), std::begin(Font8x8[b]));
}

bool IsDigitOrLetter(int code)
{
    return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
           (code >= 'a' && code <= 'z');
}

}  // namespace

TEST(Font8x8, NulSpaceAndNoBreakSpaceAreBlank)
{
    EXPECT_TRUE(IsBlank(0x00));
    EXPECT_TRUE(IsBlank(' '));
    EXPECT_TRUE(IsBlank(0xFF));
}

TEST(Font8x8, EveryVisibleAsciiCharacterDrawsSomething)
{
    for (int code = 0x21; code <= 0x7E; ++code)
        EXPECT_FALSE(IsBlank(code)) << "character 0x" << std::hex << code;
}

TEST(Font8x8, VisibleAsciiCharactersAllLookDifferent)
{
    for (int a = 0x21; a <= 0x7E; ++a)
        for (int b = a + 1; b <= 0x7E; ++b)
            EXPECT_FALSE(SameGlyph(a, b))
                << "'" << static_cast<char>(a) << "' and '" << static_cast<char>(b) << "'";
}

// Cells sit at 8-pixel pitch, so a clear right column keeps neighbours apart.
TEST(Font8x8, DigitsAndLettersLeaveTheRightColumnClear)
{
    for (int code = 0; code < 128; ++code) {
        if (!IsDigitOrLetter(code))
            continue;
        for (int row = 0; row < 8; ++row)
            EXPECT_EQ(Font8x8[code][row] & 0x01, 0)
                << "'" << static_cast<char>(code) << "' row " << row;
    }
}

// The clock shows HH:MM:SS, so its characters must not touch the row below.
TEST(Font8x8, ClockCharactersLeaveTheBottomRowClear)
{
    for (int code = '0'; code <= ':'; ++code)
        EXPECT_EQ(Font8x8[code][7], 0) << "'" << static_cast<char>(code) << "'";
}

// Single lines cross exactly where the separate vertical and horizontal pieces
// run, and both reach all four edges, so neighbouring cells join up.
TEST(Font8x8, BoxLinesMeetInTheCellCentreAndReachTheEdges)
{
    const int vertical = 0xB3;
    const int horizontal = 0xC4;
    const int cross = 0xC5;
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(Font8x8[cross][row], Font8x8[vertical][row] | Font8x8[horizontal][row])
            << "row " << row;
    EXPECT_NE(Font8x8[vertical][0], 0);
    EXPECT_NE(Font8x8[vertical][7], 0);
    const bool reachesLeft = std::any_of(std::begin(Font8x8[horizontal]),
                                         std::end(Font8x8[horizontal]),
                                         [](std::uint8_t row) { return (row & 0x80) != 0; });
    const bool reachesRight = std::any_of(std::begin(Font8x8[horizontal]),
                                          std::end(Font8x8[horizontal]),
                                          [](std::uint8_t row) { return (row & 0x01) != 0; });
    EXPECT_TRUE(reachesLeft);
    EXPECT_TRUE(reachesRight);
}
