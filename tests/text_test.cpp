// Fixed-capacity texts: decimal conversion and joining at the capacity.
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/text.h"

namespace {

std::string AsString(const Text& text)
{
    return std::string(text.Characters(), static_cast<size_t>(text.Length()));
}

TEST(Text, StrWritesDecimalWithoutPadding)
{
    const struct {
        std::int32_t value;
        const char* text;
    } cases[] = {{0, "0"}, {7, "7"}, {10, "10"}, {59, "59"}, {-42, "-42"}, {2147483647, "2147483647"},
                 {-2147483647 - 1, "-2147483648"}};
    for (const auto& c : cases) {
        Text text("stale");
        Str(c.value, text);
        EXPECT_EQ(AsString(text), c.text) << c.value;
    }
}

TEST(Text, JoiningStopsAtCapacity)
{
    Text text;
    for (int i = 0; i < 300; ++i)
        text.Append('x');
    EXPECT_EQ(text.Length(), Text::Capacity);

    text.InsertInFront('0');
    EXPECT_EQ(text.Length(), Text::Capacity);
    EXPECT_EQ(text.At(1), '0');
    EXPECT_EQ(text.At(Text::Capacity), 'x');
}

TEST(Text, PositionsOutsideTheTextReadAsNothing)
{
    Text text("01");
    EXPECT_EQ(text.At(0), 0);
    EXPECT_EQ(text.At(1), '0');
    EXPECT_EQ(text.At(2), '1');
    EXPECT_EQ(text.At(3), 0);
    EXPECT_EQ(text.At(-2147483647 - 1), 0);
}

}  // namespace
