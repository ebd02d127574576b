// The X11 driver's monitor rules: whose monitors describe the screen, where a
// window opens, which monitor holds it, and the work area cut to a monitor.
#include <gtest/gtest.h>

#include <climits>

#include "platform/graphics/x11/x11_monitor_rule.h"

// Where gtest looks for them: beside the rectangle's own name.
bool operator==(const RootRect& a, const RootRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::ostream& operator<<(std::ostream& out, const RootRect& r)
{
    return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

namespace {

// A 1280 x 800 monitor beside a 1920 x 1080 one, tops aligned: 3200 x 1080.
const Monitor Left{{0, 0, 1280, 800}, false};
const Monitor Right{{1280, 0, 1920, 1080}, false};
const RootRect Root{0, 0, 3200, 1080};

TEST(X11Monitors, TheListThatCoversMoreOfTheRootDescribesTheScreen)
{
    const Monitor whole{Root, false};
    const Monitor mirror{{0, 0, 1280, 800}, true};
    const struct {
        const char* what;
        std::vector<Monitor> randr;
        std::vector<Monitor> xinerama;
        RootRect root;
        std::vector<RootRect> expected;
    } cases[] = {
        {"RandR and its own Xinerama agree", {Left, Right}, {Left, Right}, Root, {Left.rect, Right.rect}},
        {"Xinerama over two screens: RandR knows the first only", {Left}, {Left, Right}, Root,
         {Left.rect, Right.rect}},
        {"RandR without monitors", {}, {Left, Right}, Root, {Left.rect, Right.rect}},
        {"neither: the root", {}, {}, Root, {Root}},
        // Counted once, a mirror covers no more than the monitor it copies.
        {"a mirror does not outweigh RandR", {Left, Right}, {Left, mirror, Right}, Root, {Left.rect, Right.rect}},
        {"a monitor past the root is cut to it", {{{2000, 0, 1920, 1080}, false}}, {}, {0, 0, 3200, 1080},
         {{2000, 0, 1200, 1080}}},
        {"a monitor wholly off the root is dropped", {Left, {{4000, 0, 800, 600}, false}}, {}, Root, {Left.rect}},
        {"only monitors off the root: the root", {{{4000, 0, 800, 600}, false}}, {}, Root, {Root}},
        {"one monitor as large as the root", {whole}, {}, Root, {Root}},
        {"a root of nothing still has a monitor", {}, {}, {0, 0, 0, 0}, {{0, 0, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Monitor> chosen = ScreenMonitors(c.randr, c.xinerama, c.root);
        ASSERT_EQ(chosen.size(), c.expected.size());
        for (std::size_t i = 0; i < chosen.size(); ++i)
            EXPECT_EQ(chosen[i].rect, c.expected[i]);
    }
}

TEST(X11Monitors, ANewWindowOpensWhereThePointerIsElseOnThePrimaryElseTheFirst)
{
    const Monitor primaryRight{Right.rect, true};
    const struct {
        std::vector<Monitor> monitors;
        int x, y;
        bool known;
        int expected;
    } cases[] = {
        {{Left, Right}, 100, 100, true, 0},
        {{Left, Right}, 2000, 500, true, 1},
        {{Left, Right}, 1280, 0, true, 1},     // a monitor's left edge is its own
        {{Left, Right}, 1279, 799, true, 0},   // and so is its last pixel
        {{Left, Right}, 100, 900, true, 0},    // below the short monitor, on none: the first
        {{Left, primaryRight}, 100, 900, true, 1},
        {{Left, primaryRight}, 100, 100, true, 0},
        {{Left, primaryRight}, 100, 100, false, 1},  // the pointer on another screen
        {{Left, Right}, 100, 100, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pointer " << c.x << "," << c.y << (c.known ? "" : " unknown"));
        EXPECT_EQ(OpeningMonitor(c.monitors, c.x, c.y, c.known), c.expected);
    }
}

TEST(X11Monitors, TheMonitorHoldingMostOfTheWindowHoldsIt)
{
    const std::vector<Monitor> both{Left, Right};
    const struct {
        RootRect window;
        int expected;
    } cases[] = {
        {{0, 0, 1280, 800}, 0},
        {{1280, 0, 1920, 1080}, 1},
        {{1000, 100, 600, 400}, 1},   // 280 columns on the left, 320 on the right
        {{980, 100, 600, 400}, 0},    // 300 on the left, 300 on the right: the first
        {{1000, 700, 600, 400}, 1},   // mostly below the short monitor
        {{3200, 0, 640, 480}, -1},    // past the right edge: on none
        {{-700, -500, 640, 480}, -1},
        {{0, 0, 0, 0}, -1},
        {{-100, -100, 4000, 4000}, 1},  // covering both: the larger share
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window);
        EXPECT_EQ(MonitorHolding(both, c.window), c.expected);
    }
}

TEST(X11Monitors, AWorkAreaIsCutToTheMonitor)
{
    const struct {
        const char* what;
        RootRect monitor;
        RootRect workArea;
        RootRect expected;
    } cases[] = {
        {"spanning the virtual screen, on the left", Left.rect, {0, 0, 3200, 1080}, Left.rect},
        {"spanning the virtual screen, on the right", Right.rect, {0, 0, 3200, 1080}, Right.rect},
        {"a panel along the top of the virtual screen", Right.rect, {0, 30, 3200, 1050}, {1280, 30, 1920, 1050}},
        {"smaller than the face", {0, 0, 1024, 768}, {0, 0, 150, 80}, {0, 0, 150, 80}},
        {"none published", Left.rect, {}, Left.rect},
        {"wholly on the other monitor", Left.rect, {1280, 0, 1920, 1080}, Left.rect},
        {"to the end of every number", {0, 0, 1024, 768}, {100, 50, INT_MAX, INT_MAX}, {100, 50, 924, 718}},
        {"from past the end of every number", Right.rect, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, Right.rect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WorkAreaOn(c.monitor, c.workArea), c.expected);
    }
}

}  // namespace
