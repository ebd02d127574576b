// The core's decisions on a window's geometry: whole blocks of the monitor's
// scale, the face whole wherever the monitor holds it, and the window the size
// its window system gave.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "clock/clock_cycle.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/window_geometry.h"
#include "platform/program.h"

namespace {

constexpr PictureExtent Face{181, 101};

ScreenRoom Monitor(int width, int height, double scale, int screenWidth = 0, int screenHeight = 0)
{
    ScreenRoom monitor{width, height, true, scale};
    monitor.screenWidth = screenWidth;
    monitor.screenHeight = screenHeight;
    return monitor;
}

TEST(WindowGeometry, TheBlockIsTheDesktopScaleRoundedDownWhileTheFaceStaysWhole)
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
        {960, 700, 10.0, 5, 192, 140},
        // A screen smaller than the face at 1 is the screen; never 0 x 0.
        {64, 48, 100.0, 1, 64, 48}, {180, 100, 1.0, 1, 180, 100}, {0, 0, 2.0, 1, 1, 1}, {-5, 10, 1.0, 1, 1, 10},
        // The largest room a screen can have.
        {65535, 65535, 1000.0, 362, 181, 181},
    };
    for (const auto& c : cases) {
        const WindowGeometry opened = OnMonitor({}, Monitor(c.roomWidth, c.roomHeight, c.desktop), Face);
        const auto where = ::testing::Message() << c.roomWidth << " x " << c.roomHeight << " at " << c.desktop;
        EXPECT_EQ(opened.area.scale, c.block) << where;
        EXPECT_EQ(opened.area.width, c.areaWidth) << where;
        EXPECT_EQ(opened.area.height, c.areaHeight) << where;
        EXPECT_EQ(opened.wanted.width, c.areaWidth * c.block) << where;
        EXPECT_EQ(opened.wanted.height, c.areaHeight * c.block) << where;
        EXPECT_TRUE(opened.area.maximised) << where;
        EXPECT_EQ(BlockScale(c.roomWidth, c.roomHeight, c.desktop, Face), c.block) << where;
    }
}

// A work area published smaller than the face, on a screen that holds it: the
// window is the face's size, not maximised into a room that would cut it.
TEST(WindowGeometry, ATinyWorkAreaStillGetsTheWholeFaceWhereTheScreenHoldsIt)
{
    const struct {
        ScreenRoom monitor;
        int block, areaWidth, areaHeight;
        bool maximised;
    } cases[] = {
        {Monitor(150, 80, 1.0, 1024, 768), 1, 181, 101, false},
        {Monitor(150, 80, 2.0, 1024, 768), 1, 181, 101, false},
        {Monitor(300, 180, 2.0, 2048, 1536), 1, 300, 180, true},
        // A screen smaller than the face keeps what it has.
        {Monitor(150, 80, 1.0, 160, 90), 1, 160, 90, false},
        {Monitor(150, 80, 1.0), 1, 150, 80, true},
    };
    for (const auto& c : cases) {
        const WindowGeometry opened = OnMonitor({}, c.monitor, Face);
        const auto where = ::testing::Message() << c.monitor.width << " x " << c.monitor.height << " on "
                                                << c.monitor.screenWidth << " x " << c.monitor.screenHeight;
        EXPECT_EQ(opened.area.scale, c.block) << where;
        EXPECT_EQ(opened.area.width, c.areaWidth) << where;
        EXPECT_EQ(opened.area.height, c.areaHeight) << where;
        EXPECT_EQ(opened.area.maximised, c.maximised) << where;
    }
}

// Whatever size the window system gives, the window is that size and the
// drawing area covers it in whole blocks; never less than the face where the
// monitor holds the face (the window then shows part of it).
TEST(WindowGeometry, TheDrawingAreaCoversTheGivenSizeInWholeBlocks)
{
    const struct {
        ScreenRoom monitor;
        WindowSize given;
        int areaWidth, areaHeight;
    } cases[] = {
        {Monitor(800, 600, 1.0), {800, 576}, 800, 576},
        {Monitor(1920, 1080, 2.0), {1920, 1022}, 960, 511},
        {Monitor(1920, 1080, 2.0), {1921, 1023}, 960, 511},
        {Monitor(1280, 800, 1.0), {100, 50}, 181, 101},
        {Monitor(1280, 800, 3.0), {100, 50}, 181, 101},
        {Monitor(1280, 800, 1.0), {0, -3}, 181, 101},
        {Monitor(120, 90, 1.0), {100, 50}, 120, 90},
    };
    for (const auto& c : cases) {
        const WindowGeometry opened = OnMonitor({}, c.monitor, Face);
        const WindowGeometry given = Resized(opened, c.given, Face);
        const auto where = ::testing::Message() << c.given.width << " x " << c.given.height;
        EXPECT_EQ(given.area.scale, opened.area.scale) << where;
        EXPECT_EQ(given.area.width, c.areaWidth) << where;
        EXPECT_EQ(given.area.height, c.areaHeight) << where;
        EXPECT_EQ(given.given.width, std::max(c.given.width, 1)) << where;
        EXPECT_EQ(given.wanted.width, opened.wanted.width) << where;
    }
}

// Moved from a 1280 x 800 monitor at scale 1 to a 1920 x 1080 one at scale 2
// and back: the blocks follow the monitor at once, the area the size the
// window is given there.
TEST(WindowGeometry, AWindowMovedToAnotherMonitorFollowsItsScaleAndRoom)
{
    const ScreenRoom laptop = Monitor(1280, 800, 1.0);
    const ScreenRoom large = Monitor(1920, 1080, 2.0);
    WindowGeometry geometry = Resized(OnMonitor({}, laptop, Face), {1280, 800}, Face);
    geometry = OnMonitor(geometry, large, Face);
    EXPECT_EQ(geometry.area.scale, 2);
    EXPECT_EQ(geometry.wanted.width, 1920);
    EXPECT_EQ(geometry.area.width, 640);  // the old size at the new scale, until the window system tells the new one
    geometry = Resized(geometry, {1920, 1080}, Face);
    EXPECT_EQ(geometry.area.width, 960);
    EXPECT_EQ(geometry.area.height, 540);
    geometry = Resized(OnMonitor(geometry, laptop, Face), {1280, 800}, Face);
    EXPECT_EQ(geometry.area.scale, 1);
    EXPECT_EQ(geometry.area.width, 1280);
    EXPECT_EQ(geometry.area.height, 800);
}

// The extent the core keeps whole is the clock's own: the layout's farthest
// pixels, wherever its rows and text stand.
TEST(WindowGeometry, TheProgramsPictureReachesTheFarthestPixelOfItsLayout)
{
    EXPECT_EQ(ProgramPicture.width, FaceRight + 1);
    EXPECT_EQ(ProgramPicture.height, FaceBottom + 1);
    EXPECT_EQ(ProgramPicture.width, SquareRight(LastColumn) + 1);
    EXPECT_EQ(ProgramPicture.height, SquareBottom(SecondRow.top) + 1);
}

TEST(Canvas, AResizedCanvasKeepsThePixelsBothSizesShare)
{
    Canvas canvas;
    ASSERT_TRUE(canvas.Allocate(8, 6));
    canvas.FillRect({2, 1, 7, 5}, 0xFFFFFF);
    canvas.NoteDrawn({2, 1, 7, 5});
    ASSERT_TRUE(canvas.Resize(5, 9));
    EXPECT_EQ(canvas.Width(), 5);
    EXPECT_EQ(canvas.Height(), 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(canvas.Pixel(x, y), (x >= 2 && y >= 1 && y <= 5) ? 0xFFFFFFu : 0u) << x << ", " << y;
    EXPECT_EQ(canvas.Drawn().right, 4);
    EXPECT_EQ(canvas.Drawn().bottom, 5);
}

}  // namespace
