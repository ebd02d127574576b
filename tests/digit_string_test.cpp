// The six binary digits of a time field.
#include <gtest/gtest.h>

#include <string>

#include "clock/digit_string.h"

namespace {

std::string Digits()
{
    return std::string(DigitString.Characters(), static_cast<size_t>(DigitString.Length()));
}

TEST(BuildDigitString, OneValueOfEachClass)
{
    const struct {
        std::uint16_t value;
        std::int32_t count;
        const char* digits;
    } cases[] = {{0, 0, "000000"},  {1, 1, "000001"},  {2, 2, "000010"},  {3, 2, "000011"},
                 {5, 3, "000101"},  {9, 4, "001001"},  {15, 4, "001111"}, {16, 5, "010000"},
                 {23, 5, "010111"}, {32, 6, "100000"}, {45, 6, "101101"}, {59, 6, "111011"},
                 {63, 6, "111111"}};
    for (const auto& c : cases) {
        BuildDigitString(c.value);
        EXPECT_EQ(Digits(), c.digits) << c.value;
        EXPECT_EQ(DigitCount, c.count) << c.value;
    }
}

TEST(BuildDigitString, EveryValueGivesItsSixDigits)
{
    for (int value = 0; value < 64; ++value) {
        BuildDigitString(static_cast<std::uint16_t>(value));
        std::string expected;
        for (int bit = 5; bit >= 0; --bit)
            expected += (value >> bit) & 1 ? '1' : '0';
        ASSERT_EQ(Digits(), expected) << value;
    }
}

TEST(BuildDigitString, ResultDoesNotDependOnThePreviousCall)
{
    BuildDigitString(63);
    BuildDigitString(0);
    EXPECT_EQ(Digits(), "000000");
    BuildDigitString(0);
    BuildDigitString(5);
    EXPECT_EQ(Digits(), "000101");
}

TEST(BuildDigitString, LargeValuesKeepTheirLowestSixDigitsAndStayInTheSlots)
{
    // The slots sit between other module variables; a seventh digit would land in one of them.
    const struct {
        std::uint16_t value;
        const char* digits;
    } cases[] = {{64, "000000"}, {65, "000001"}, {100, "100100"}, {65535, "111111"}};
    for (const auto& c : cases) {
        BuildDigitString(c.value);
        EXPECT_EQ(Digits(), c.digits) << c.value;
        EXPECT_LE(DigitCount, RemainderSlots) << c.value;
    }
}

}  // namespace
