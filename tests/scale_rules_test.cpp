// How each driver turns the desktop's scale into whole blocks: the rule
// itself, X11's resources and environment, and the Windows drawing area.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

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

}  // namespace
