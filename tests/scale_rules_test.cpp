// How each driver turns the desktop's scale into whole blocks: the rule
// itself, X11's resources and environment, the Windows drawing area, and a
// Wayland window's buffers at a fractional scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/graphics/wayland/fractional_scale.h"
#include "platform/graphics/whole_scale.h"
#include "platform/graphics/win32/size_rule.h"
#include "platform/graphics/x11/x11_scale.h"

namespace {

TEST(WholeScale, IsTheDesktopScaleRoundedDownAndAtLeastOne)
{
    const struct {
        double desktop;
        int whole;
    } cases[] = {
        {1.0, 1}, {1.25, 1}, {1.5, 1}, {1.99, 1}, {2.0, 2}, {2.5, 2}, {2.99, 2}, {3.0, 3}, {4.0, 4},
        {0.75, 1}, {0.0, 1}, {-2.0, 1}, {std::nan(""), 1},
        // Beyond any screen the blocks stop growing rather than overflow.
        {1e30, 100}, {std::numeric_limits<double>::infinity(), 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WholeScale(c.desktop), c.whole) << c.desktop;
    // Dots per inch over 96: 144 (150 %) stays sharp at 1, 192 (200 %) is 2, 288 (300 %) is 3.
    EXPECT_EQ(WholeScale(144 / StandardDotsPerInch), 1);
    EXPECT_EQ(WholeScale(192 / StandardDotsPerInch), 2);
    EXPECT_EQ(WholeScale(240 / StandardDotsPerInch), 2);
    EXPECT_EQ(WholeScale(288 / StandardDotsPerInch), 3);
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

TEST(X11Scale, GdkScaleOverridesXftDpiWhichOverridesOne)
{
    const struct {
        const char* resources;  // null: the root window has no RESOURCE_MANAGER
        const char* gdkScale;   // null: not set
        int scale;
    } cases[] = {
        {nullptr, nullptr, 1},
        {"Xft.dpi:\t192\n", nullptr, 2},
        {"Xft.dpi:\t144\n", nullptr, 1},
        {"Xft.dpi:\t288\n", nullptr, 3},
        {"Xft.dpi:\t191\n", nullptr, 1},
        {"Xft.dpi:\tgarbage\n", nullptr, 1},
        {"Xft.dpi:\t192\n", "3", 3},
        {"Xft.dpi:\t192\n", "1", 1},
        {nullptr, "2", 2},
        // A GDK_SCALE that is no positive number is not set.
        {"Xft.dpi:\t192\n", "", 2},
        {"Xft.dpi:\t192\n", "0", 2},
        {"Xft.dpi:\t192\n", "two", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(X11WholeScale(c.resources, c.resources ? std::strlen(c.resources) : 0, c.gdkScale), c.scale)
            << (c.resources ? c.resources : "(none)") << " GDK_SCALE=" << (c.gdkScale ? c.gdkScale : "(unset)");
}

TEST(Win32SizeRule, AtAWholeScaleTheAreaIsTheScreenInWholeBlocks)
{
    const struct {
        const char* name;
        ScreenMetrics metrics;
        int scale;
        DrawingArea expected;
    } cases[] = {
        {"100 %", {1024, 719, 1024, 768, 4, 4, 19}, 1, {1024, 719, true, 1}},
        // The same screen at 200 %: every metric doubled gives the 100 % area.
        {"200 %", {2048, 1438, 2048, 1536, 8, 8, 38}, 2, {1024, 719, true, 2}},
        {"200 %, task bar docked left", {1928, 1498, 2048, 1536, 8, 8, 38}, 2, {1016, 741, false, 2}},
        {"300 %, an odd pixel left over", {3072, 2158, 3072, 2304, 12, 12, 57}, 3, {1024, 719, true, 3}},
    };
    for (const auto& c : cases) {
        DrawingArea area = Win32ScaledDrawingArea(c.metrics, c.scale);
        EXPECT_EQ(area.width, c.expected.width) << c.name;
        EXPECT_EQ(area.height, c.expected.height) << c.name;
        EXPECT_EQ(area.maximised, c.expected.maximised) << c.name;
        EXPECT_EQ(area.scale, c.expected.scale) << c.name;
    }
}

TEST(FractionalScale, BuffersAreThePhysicalSizeInWholeBlocksOfTheScaleRoundedDown)
{
    const struct {
        std::uint32_t scale120;
        int logicalWidth, logicalHeight;
        FractionalLayout expected;  // buffer width, height, block, area width, height
    } cases[] = {
        {120, 1024, 768, {1024, 768, 1, 1024, 768}},
        {180, 1024, 768, {1536, 1152, 1, 1536, 1152}},
        {240, 1024, 768, {2048, 1536, 2, 1024, 768}},
        {300, 1024, 768, {2560, 1920, 2, 1280, 960}},
        {360, 1280, 720, {3840, 2160, 3, 1280, 720}},
        // 1707.5 rounds away from zero; 1706.25 and 1166.67 to the nearest.
        {150, 1366, 768, {1708, 960, 1, 1708, 960}},
        {150, 1365, 767, {1706, 959, 1, 1706, 959}},
        {140, 1000, 500, {1167, 583, 1, 1167, 583}},
        // A buffer that holds no whole number of blocks: the canvas is the whole blocks.
        {300, 1367, 769, {3418, 1923, 2, 1709, 961}},
        {270, 1001, 601, {2252, 1352, 2, 1126, 676}},
    };
    for (const auto& c : cases) {
        FractionalLayout layout = FractionalScaleLayout(c.logicalWidth, c.logicalHeight, c.scale120);
        const auto where = ::testing::Message() << c.logicalWidth << " x " << c.logicalHeight << " at " << c.scale120;
        EXPECT_EQ(layout.bufferWidth, c.expected.bufferWidth) << where;
        EXPECT_EQ(layout.bufferHeight, c.expected.bufferHeight) << where;
        EXPECT_EQ(layout.blockScale, c.expected.blockScale) << where;
        EXPECT_EQ(layout.areaWidth, c.expected.areaWidth) << where;
        EXPECT_EQ(layout.areaHeight, c.expected.areaHeight) << where;
    }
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
        const int miss = std::abs(FractionalScaleLayout(c.logical, 1, c.scale120).bufferWidth - c.physical);
        EXPECT_LE(2 * miss * static_cast<int>(FractionalScaleDenominator), static_cast<int>(c.scale120) + 120)
            << c.physical << " at " << c.scale120;
    }
}

}  // namespace
