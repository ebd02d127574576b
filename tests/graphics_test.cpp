// The graphics operations' pixels, defaults and checks, on the memory driver.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/graphics/driver.h"
#include "platform/graphics/font8x8.h"
#include "platform/graphics/graph.h"
#include "platform/program.h"
#include "platform/graphics/memory/memory_driver.h"
#include "platform/graphics/palette.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/runtime.h"
#include "support/platform_fixture.h"

namespace {

constexpr std::uint32_t Colour15 = 0xFCFCFC;

class GraphicsTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        OpenGraphics();
    }

    static const Canvas& Pixels() { return DrawingCanvas(); }

    static int CountLit(int left, int top, int right, int bottom)
    {
        int lit = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                lit += Pixels().Pixel(x, y) != 0;
        return lit;
    }

    static int CountLitEverywhere() { return CountLit(0, 0, Pixels().Width() - 1, Pixels().Height() - 1); }
};

TEST_F(GraphicsTest, DefaultsAfterInitGraph)
{
    std::uint16_t pattern = 0, colour = 0;
    GetFillSettings(pattern, colour);
    EXPECT_EQ(pattern, SolidFill);
    EXPECT_EQ(colour, 255);
    EXPECT_EQ(GetColor(), White);
    EXPECT_EQ(GetBkColor(), Black);
    EXPECT_EQ(GetMaxX(), 639);
    EXPECT_EQ(GetMaxY(), 479);
    EXPECT_EQ(GetX(), 0);
    EXPECT_EQ(GetY(), 0);
    EXPECT_EQ(CountLitEverywhere(), 0);
    // The default fill colour is black: a bar drawn before SetFillStyle leaves nothing visible.
    Bar(0, 0, 30, 30);
    EXPECT_EQ(CountLitEverywhere(), 0);
}

TEST_F(GraphicsTest, BarFillsBothCornersInclusiveAndNothingElse)
{
    SetFillStyle(SolidFill, White);
    Bar(35, 20, 55, 40);
    EXPECT_EQ(CountLit(35, 20, 55, 40), 441);
    EXPECT_EQ(CountLitEverywhere(), 441);
    EXPECT_EQ(Pixels().Pixel(35, 20), Colour15);
    EXPECT_EQ(Pixels().Pixel(55, 40), Colour15);
}

TEST_F(GraphicsTest, PatternedBarFollowsTheScreenAlignedMaskInFillAndBackgroundColours)
{
    // The mask repeats every 8 pixels of the screen, not of the bar: a bar starting at
    // an odd place shows the pattern's middle.
    SetFillStyle(LineFill, 4);
    Bar(3, 5, 12, 14);
    for (int y = 3; y <= 16; ++y)
        for (int x = 1; x <= 14; ++x) {
            bool inside = x >= 3 && x <= 12 && y >= 5 && y <= 14;
            bool line = (y % 4) < 2;  // two rows of fill, two of background
            EXPECT_EQ(Pixels().Pixel(x, y), inside && line ? PaletteRgb(4) : 0u) << x << "," << y;
        }
}

TEST_F(GraphicsTest, RectangleDrawsTheBorderOnceAndLeavesTheInside)
{
    SetFillStyle(SolidFill, 4);
    Bar(61, 21, 79, 39);  // inside, in another colour: must survive
    Rectangle(60, 20, 80, 40);
    int border = 0;
    for (int y = 20; y <= 40; ++y)
        for (int x = 60; x <= 80; ++x) {
            bool onBorder = x == 60 || x == 80 || y == 20 || y == 40;
            std::uint32_t pixel = Pixels().Pixel(x, y);
            if (onBorder) {
                EXPECT_EQ(pixel, Colour15) << x << "," << y;
                ++border;
            } else {
                EXPECT_EQ(pixel, PaletteRgb(4)) << x << "," << y;
            }
        }
    EXPECT_EQ(border, 80);
    EXPECT_EQ(CountLitEverywhere(), 441);
}

TEST_F(GraphicsTest, PrimitivesAreClippedToTheDrawingArea)
{
    SetFillStyle(SolidFill, White);
    Bar(630, 470, 700, 500);  // 10 x 10 visible
    EXPECT_EQ(CountLitEverywhere(), 100);
    ClearDevice();
    Rectangle(-10, -10, 10, 10);  // right and bottom edges visible: 11 + 11 - 1 pixels
    EXPECT_EQ(CountLitEverywhere(), 21);
    ClearDevice();
    Bar(-32768, -32768, 32767, 32767);
    EXPECT_EQ(CountLitEverywhere(), 640 * 480);
}

TEST_F(GraphicsTest, OutTextXYStampsWhiteGlyphsInEightPixelCells)
{
    SetFillStyle(SolidFill, 1);
    Bar(10, 10, 73, 17);  // the cells' other pixels keep what was there
    OutTextXY(10, 10, Text("12:34:56"));
    const char text[] = "12:34:56";
    for (int i = 0; i < 8; ++i)
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column) {
                bool set = Font8x8[static_cast<unsigned char>(text[i])][row] & (0x80 >> column);
                EXPECT_EQ(Pixels().Pixel(10 + 8 * i + column, 10 + row), set ? 0xFFFFFFu : PaletteRgb(1))
                    << "cell " << i << " row " << row << " column " << column;
            }
    EXPECT_EQ(CountLit(0, 0, 639, 479), 64 * 8);
}

TEST_F(GraphicsTest, OutTextXYClipsAtTheEdgeAndSkipsTextStartingOutside)
{
    // '#' has pixels in every row; the cell at 632 is whole, the next one falls off.
    OutTextXY(632, 472, Text("##"));
    int oneGlyph = 0;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            oneGlyph += (Font8x8[static_cast<unsigned char>('#')][row] & (0x80 >> column)) != 0;
    EXPECT_EQ(CountLitEverywhere(), oneGlyph);

    ClearDevice();
    OutTextXY(-4, 10, Text("##"));
    OutTextXY(10, 480, Text("##"));
    EXPECT_EQ(CountLitEverywhere(), 0);
}

TEST_F(GraphicsTest, ClearDeviceBlanksEverythingDrawnAndShowsOnce)
{
    SetFillStyle(SolidFill, White);
    Bar(0, 0, 639, 0);
    Bar(600, 400, 639, 479);
    OutTextXY(10, 10, Text("00:00:00"));
    int clearsBefore = MemoryClearCount();
    ClearDevice();
    EXPECT_EQ(CountLitEverywhere(), 0);
    EXPECT_EQ(MemoryClearCount(), clearsBefore + 1);
    EXPECT_EQ(GetX(), 0);
    EXPECT_EQ(GetY(), 0);
}

TEST_F(GraphicsTest, DrawingReachesTheScreenBeforeTheNextLineAndBeforeAPause)
{
    Bar(0, 0, 1, 1);
    int flushes = MemoryFlushCount();
    WriteLn();
    EXPECT_EQ(MemoryFlushCount(), flushes + 1);
    Rectangle(0, 0, 5, 5);
    Delay(0);
    EXPECT_EQ(MemoryFlushCount(), flushes + 2);
    EXPECT_EQ(TakeOutput(), "\r\n");
}

TEST_F(GraphicsTest, SetFillStyleRefusesBadPatternsAndColours)
{
    const struct {
        std::uint16_t pattern;
        std::uint16_t colour;
        std::int16_t result;
    } cases[] = {{SolidFill, White, grOk}, {UserFill, 255, grOk}, {13, White, grError}, {SolidFill, 256, grError},
                 {65535, 65535, grError}};
    for (const auto& c : cases) {
        SetFillStyle(EmptyFill, 3);
        SetFillStyle(c.pattern, c.colour);
        EXPECT_EQ(GraphResult(), c.result) << c.pattern << "/" << c.colour;
        std::uint16_t pattern = 0, colour = 0;
        GetFillSettings(pattern, colour);
        EXPECT_EQ(pattern, c.result == grOk ? c.pattern : EmptyFill);
        EXPECT_EQ(colour, c.result == grOk ? c.colour : 3);
    }
}

TEST(Palette, KnownColours)
{
    const struct {
        std::uint8_t colour;
        std::uint32_t rgb;
    } cases[] = {{0, 0x000000},  {1, 0x0000A8},  {6, 0xA85400},  {7, 0xA8A8A8},  {8, 0x545454},
                 {15, 0xFCFCFC}, {16, 0x000000}, {31, 0xFCFCFC}, {32, 0x0000FC}, {36, 0xFC00FC},
                 {40, 0xFC0000}, {44, 0xFCFC00}, {48, 0x00FC00}, {52, 0x00FCFC}, {248, 0},
                 {255, 0x000000}};
    for (const auto& c : cases)
        EXPECT_EQ(PaletteRgb(c.colour), c.rgb) << int(c.colour);
}

using GraphicsDeathTest = PlatformTest;

TEST_F(GraphicsDeathTest, DrawingOutsideGraphicsModeEndsWithExitCodeOne)
{
    EXPECT_EXIT(ClearDevice(), ::testing::ExitedWithCode(1),
                "^Error: Not in graphics mode \\(use InitGraph and test GraphResult afterwards\\)\r\n$");
}

using InitGraphTest = PlatformTest;

// A driver's wake-up may take the drawing lock (Windows' does), and its window
// thread takes it until it ends: closing with the lock held would never end.
TEST_F(InitGraphTest, CloseGraphClosesTheWindowWithTheDrawingLockFree)
{
    OpenGraphics();
    CloseGraph();
    EXPECT_FALSE(MemoryWindowOpen());
    EXPECT_TRUE(MemoryClosedWithoutTheLock());
}

TEST_F(InitGraphTest, FailedWindowLeavesGraphicsOffWithGrError)
{
    SetMemoryWindowFails(true);
    std::int16_t driver = 0, mode = 0;
    DetectGraph(driver, mode);
    InitGraph(driver, mode, Text(" "));
    EXPECT_EQ(GraphResult(), grError);
    EXPECT_FALSE(MemoryWindowOpen());
}

TEST_F(InitGraphTest, TheDrawingAreaIsTheRoomInWholeBlocksAndAChangeStaysWithinIt)
{
    // A 200 % desktop: the area is the room at 100 %; a later scale keeps the
    // area and gives the largest block that still shows the face on that room.
    SetMemoryScreen(2048, 1536, 2.0);
    StartGraphics(Program);
    OpenGraphics();
    EXPECT_EQ(GetMaxX(), 1023);
    EXPECT_EQ(GetMaxY(), 767);
    const struct {
        double desktopScale;
        int block;
    } later[] = {{3.0, 3}, {1.5, 1}, {1000.0, 11}};  // 2048 / 181
    for (const auto& c : later) {
        ScreenRoom room = CurrentGeometry().monitor;
        room.desktopScale = c.desktopScale;
        std::lock_guard<std::mutex> lock(DrawingLock());
        EXPECT_EQ(ReportMonitor(room).area.scale, c.block) << c.desktopScale;
    }
    CloseGraph();

    // A screen smaller than the face keeps scale 1 and its own size.
    SetMemoryScreen(64, 48, 100.0);
    StartGraphics(Program);
    OpenGraphics();
    EXPECT_EQ(GetMaxX(), 63);
    EXPECT_EQ(GetMaxY(), 47);
}

TEST_F(InitGraphTest, ACanvasNoAddressSpaceHoldsIsSaidSoNotAsAShortageOfMemory)
{
    SetMemoryScreen(2147483647, 2147483647);
    StartGraphics(Program);
    testing::internal::CaptureStderr();
    std::int16_t driver = Detect, mode = 0;
    InitGraph(driver, mode, Text(" "));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(GraphResult(), grNoLoadMem);
    EXPECT_EQ(errors, "Window creation failed: no address space for the off-screen copy of the 2147483647 x "
                      "2147483647 drawing area\r\n");
}

}  // namespace
