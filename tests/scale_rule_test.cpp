// The one rule that turns a desktop's scale into whole blocks: the largest
// that keeps the face whole, and a drawing area never empty.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/graphics/scale_rule.h"

namespace {

TEST(ScaleRule, TheBlockIsTheDesktopScaleRoundedDownWhileTheFaceStaysWhole)
{
    const struct {
        int roomWidth, roomHeight;
        double desktop;
        int block, areaWidth, areaHeight;
    } cases[] = {
        // An ordinary screen: the scale rounded down, at least 1.
        {1024, 768, 1.0, 1, 1024, 768}, {1024, 768, 1.25, 1, 1024, 768}, {1024, 768, 1.99, 1, 1024, 768},
        {2048, 1536, 2.0, 2, 1024, 768}, {2048, 1536, 2.5, 2, 1024, 768}, {3072, 2304, 3.0, 3, 1024, 768},
        {1023, 768, 3.0, 3, 341, 256}, {3840, 2160, 3.5, 3, 1280, 720},
        // Dots per inch over 96: 144 (150 %) stays sharp at 1, 192 is 2, 288 is 3.
        {2048, 1536, 144 / StandardDotsPerInch, 1, 2048, 1536},
        {2048, 1536, 192 / StandardDotsPerInch, 2, 1024, 768},
        {3072, 2304, 288 / StandardDotsPerInch, 3, 1024, 768},
        // Nonsense is 1.
        {1024, 768, 0.75, 1, 1024, 768}, {1024, 768, 0.0, 1, 1024, 768}, {1024, 768, -2.0, 1, 1024, 768},
        {1024, 768, std::nan(""), 1, 1024, 768},
        // The face (181 x 101) must stay whole: the block shrinks until it fits.
        {320, 240, 2.0, 1, 320, 240},
        {362, 202, 2.0, 2, 181, 101}, {361, 202, 2.0, 1, 361, 202}, {362, 201, 2.0, 1, 362, 201},
        {1024, 768, 1e9, 5, 204, 153}, {1024, 768, std::numeric_limits<double>::infinity(), 5, 204, 153},
        {960 * 10 / 10, 700, 10.0, 5, 192, 140},
        // A screen smaller than the face at 1 is the screen; never 0 x 0.
        {64, 48, 100.0, 1, 64, 48}, {180, 100, 1.0, 1, 180, 100}, {0, 0, 2.0, 1, 1, 1}, {-5, 10, 1.0, 1, 1, 10},
        // The largest room a screen can have.
        {65535, 65535, 1000.0, 362, 181, 181},
    };
    for (const auto& c : cases) {
        ScreenRoom room{c.roomWidth, c.roomHeight, true, c.desktop};
        DrawingArea area = ChooseDrawingArea(room);
        const auto where = ::testing::Message() << c.roomWidth << " x " << c.roomHeight << " at " << c.desktop;
        EXPECT_EQ(area.scale, c.block) << where;
        EXPECT_EQ(area.width, c.areaWidth) << where;
        EXPECT_EQ(area.height, c.areaHeight) << where;
        EXPECT_TRUE(area.maximised) << where;
        EXPECT_EQ(BlockScale(c.roomWidth, c.roomHeight, c.desktop), c.block) << where;
    }
}

}  // namespace
