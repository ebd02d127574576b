// How the X11 driver reads the desktop's scale: Xft.dpi from the root
// window's resources, and GDK_SCALE as GTK reads it.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "platform/graphics/x11/x11_scale.h"

namespace {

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

}  // namespace
