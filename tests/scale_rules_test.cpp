// The one rule that turns a desktop's scale into whole blocks, and what the
// drivers hand it: X11's resources and environment, and a Wayland window's
// lengths at a fractional scale and the bounds it holds what the compositor tells to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/graphics/wayland/fractional_scale.h"
#include "platform/graphics/wayland/window_lengths.h"
#include "platform/graphics/scale_rule.h"
#include "platform/graphics/x11/x11_scale.h"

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

TEST(X11Scale, XftDpiIsReadFromItsOwnLineOfTheResources)
{
    const struct {
        const char* resources;
        bool found;
        double dpi;
    } cases[] = {
        {"Xft.dpi:\t192\n", true, 192},
        {"Xft.dpi: 144", true, 144},
        {"  Xft.dpi  :   96.5  \n", true, 96.5},
        {"*customization:\t-color\nXft.antialias:\t1\nXft.dpi:\t288\nXft.hinting:\t1\n", true, 288},
        {"Xft.dpi:\t96\nXft.dpi:\t192\n", true, 192},  // the later line, as loading the resources does
        {"", false, 0},
        {"Xft.antialias:\t1\nXft.hinting:\t1\n", false, 0},
        {"Xft.dpix:\t192\n", false, 0},
        {"MyXft.dpi:\t192\n", false, 0},
        {"Xft.dpi\t192\n", false, 0},
        {"Xft.dpi:\tlarge\n", false, 0},
        {"Xft.dpi:\t192 dpi\n", false, 0},
        {"Xft.dpi:\t-192\n", false, 0},
        {"Xft.dpi:\t0\n", false, 0},
        {"Xft.dpi:\t\n", false, 0},
        {"Xft.dpi:", false, 0},
    };
    for (const auto& c : cases) {
        double dpi = 0;
        EXPECT_EQ(ReadXftDpi(c.resources, std::strlen(c.resources), dpi), c.found) << c.resources;
        if (c.found) {
            EXPECT_EQ(dpi, c.dpi) << c.resources;
        }
    }
    // The property's text need not end in a zero byte: only `length` bytes are read.
    const char cut[] = "Xft.dpi:\t192";
    double dpi = 0;
    ASSERT_TRUE(ReadXftDpi(cut, 11, dpi));
    EXPECT_EQ(dpi, 19);
}

TEST(X11Scale, GdkScaleWhereverSetIsReadAsGtkReadsItElseXftDpiElseOne)
{
    const struct {
        const char* resources;  // null: the root window has no RESOURCE_MANAGER
        const char* gdkScale;   // null: not set
        double scale;
    } cases[] = {
        {nullptr, nullptr, 1},
        {"Xft.dpi:\t192\n", nullptr, 2},
        {"Xft.dpi:\t144\n", nullptr, 1.5},
        {"Xft.dpi:\t288\n", nullptr, 3},
        {"Xft.dpi:\tgarbage\n", nullptr, 1},
        {"Xft.dpi:\t192\n", "3", 3},
        {"Xft.dpi:\t192\n", "1", 1},
        {nullptr, "2", 2},
        // Set at all, it fixes the scale: the leading whole number, 0 or less meaning 1.
        {"Xft.dpi:\t192\n", "", 1},
        {"Xft.dpi:\t192\n", "0", 1},
        {"Xft.dpi:\t192\n", "-2", 1},
        {"Xft.dpi:\t192\n", "two", 1},
        {"Xft.dpi:\t96\n", "2x", 2},
        {"Xft.dpi:\t96\n", "2.9", 2},
        {"Xft.dpi:\t96\n", " 3", 3},
        {nullptr, "99999999999999999999999", static_cast<double>(std::numeric_limits<long>::max())},
    };
    for (const auto& c : cases)
        EXPECT_EQ(X11DesktopScale(c.resources, c.resources ? std::strlen(c.resources) : 0, c.gdkScale), c.scale)
            << (c.resources ? c.resources : "(none)") << " GDK_SCALE=" << (c.gdkScale ? c.gdkScale : "(unset)");
}

TEST(FractionalScale, PhysicalLengthsRoundHalfAwayFromZero)
{
    const struct {
        std::uint32_t scale120;
        int logical, physical;
    } cases[] = {
        {120, 1024, 1024}, {180, 1024, 1536}, {240, 768, 1536}, {300, 1024, 2560}, {360, 720, 2160},
        // 1707.5 rounds away from zero; 1706.25 and 1166.67 to the nearest.
        {150, 1366, 1708}, {150, 1365, 1706}, {140, 1000, 1167},
        // No overflow at the largest lengths.
        {120 * 100, 2147483647, 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhysicalLength(c.logical, c.scale120), c.physical) << c.logical << " at " << c.scale120;
}

TEST(FractionalScale, AWindowSizedByItselfIsTheLogicalLengthNearestItsPicture)
{
    const struct {
        int physical;
        std::uint32_t scale120;
        int logical;
    } cases[] = {
        {1024, 120, 1024}, {1536, 180, 1024}, {2048, 240, 1024}, {1709, 150, 1367}, {1708, 150, 1366},
        {641, 180, 427},  // 427.33
        {2, 300, 1},      // 0.8: never none
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogicalLength(c.physical, c.scale120), c.logical) << c.physical << " at " << c.scale120;
        // Taken back to physical pixels it misses the picture by no more than
        // half a logical pixel and half a physical one.
        const int miss = std::abs(PhysicalLength(c.logical, c.scale120) - c.physical);
        EXPECT_LE(2 * miss * static_cast<int>(FractionalScaleDenominator), static_cast<int>(c.scale120) + 120)
            << c.physical << " at " << c.scale120;
    }
}

TEST(WaylandBounds, ScalesAreHeldWithinWhatAScreenCanHave)
{
    const struct {
        std::int32_t told;
        int scale;
    } outputs[] = {{1, 1}, {2, 2}, {3, 3}, {16, 16}, {17, 16}, {0, 1}, {-3, 1}, {INT32_MAX, 16}, {INT32_MIN, 1}};
    for (const auto& c : outputs)
        EXPECT_EQ(BoundedOutputScale(c.told), c.scale) << c.told;
    const struct {
        std::uint32_t told, scale120;
    } fractional[] = {{0, 0}, {1, 120}, {119, 120}, {120, 120}, {180, 180}, {1920, 1920}, {1921, 1920},
                      {UINT32_MAX, 1920}};
    for (const auto& c : fractional)
        EXPECT_EQ(BoundedFractionalScale(c.told), c.scale120) << c.told;
}

TEST(WaylandBounds, AWindowSideNeverOutgrowsTheRoomNorABufferTheProtocolCanAddress)
{
    const struct {
        std::int64_t wanted;
        int room;
        std::uint32_t scale120;
        int logical;
    } cases[] = {
        // Within the room: as wanted.
        {1024, 1024, 120, 1024}, {512, 1024, 240, 512}, {1366, 2049, 180, 1366},
        // A configure's size up to INT32_MAX: held to the room at the scale.
        {INT32_MAX, 1024, 120, 1024}, {INT32_MAX, 1024, 240, 512}, {INT32_MAX, 1023, 360, 341},
        {INT32_MAX, 2049, 180, 1366}, {1025, 1024, 120, 1024},
        // A room beyond any screen is held to the largest buffer.
        {INT32_MAX, INT32_MAX, 120, MaxBufferSide}, {INT32_MAX, INT32_MAX, 1920, MaxBufferSide / 16},
        // Never none, whatever is wanted or however small the room.
        {0, 1024, 120, 1}, {-5, 1024, 120, 1}, {100, 0, 120, 1}, {100, 1, 1920, 1},
        // A scale below 1 (never told: bounded on arrival) is taken as 1.
        {INT32_MAX, 1024, 0, 1024},
    };
    for (const auto& c : cases) {
        const int logical = BoundedLogicalLength(c.wanted, c.room, c.scale120);
        const auto where = ::testing::Message() << c.wanted << " in " << c.room << " at " << c.scale120;
        EXPECT_EQ(logical, c.logical) << where;
        // Its buffer stays within the room (or the one logical pixel a window
        // keeps) and within what a wl_shm pool addresses.
        const std::uint32_t scale = std::max<std::uint32_t>(c.scale120, FractionalScaleDenominator);
        const int buffer = PhysicalLength(logical, scale);
        EXPECT_LE(buffer, std::max(PhysicalLength(1, scale), std::min(c.room, MaxBufferSide))) << where;
        EXPECT_LE(static_cast<std::int64_t>(MaxBufferSide) * MaxBufferSide * 4, INT32_MAX) << where;
    }
}

TEST(WaylandBounds, TheRoomIsTheOfferedSizeAtTheScaleHeldToTheScreen)
{
    const struct {
        std::int64_t logical;
        int scale, screen, room;
    } cases[] = {
        {1024, 1, 1024, 1024}, {512, 2, 1024, 1024}, {1024, 1, 0, 1024},
        // Offered more than the screen: the screen.
        {40000, 1, 1024, 1024}, {INT32_MAX, 1, 768, 768}, {INT32_MAX, INT32_MAX, 1024, 1024},
        // No screen known: the largest buffer.
        {INT32_MAX, 2, 0, MaxBufferSide}, {40000, 1, 0, MaxBufferSide},
        // Nonsense is at least 1.
        {0, 1, 1024, 1}, {-7, 2, 0, 1}, {100, -4, 0, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoundedRoomLength(c.logical, c.scale, c.screen), c.room)
            << c.logical << " at " << c.scale << " on " << c.screen;
}

}  // namespace
