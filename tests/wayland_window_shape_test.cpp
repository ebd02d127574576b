// The Wayland window's shape from what the compositor said, for the sequences
// of events real compositors send: each row is one compositor's words in its
// own order (as libdecor hands a configure on: the content's size), and the
// shape the window then takes, with the core's decision on it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/wayland/window_shape.h"
#include "platform/graphics/window_geometry.h"

namespace {

using namespace wayland;

constexpr PictureExtent Face{181, 101};

using Event = std::function<void(Said&)>;

// wl_output at bind: geometry, mode, scale, done.
Event Output(std::uint32_t name, int width, int height, int scale = 1, bool sideways = false)
{
    return [=](Said& said) {
        OutputAnnounced(said, name);
        OutputTransformTold(said, name, sideways);
        OutputModeTold(said, name, true, width, height);
        OutputScaleTold(said, name, scale);
    };
}

Event Scale(std::uint32_t name, int scale)
{
    return [=](Said& said) { OutputScaleTold(said, name, scale); };
}

Event Gone(std::uint32_t name)
{
    return [=](Said& said) { OutputGone(said, name); };
}

Event Enter(std::uint32_t name)
{
    return [=](Said& said) { SurfaceEntered(said, name, true); };
}

Event Leave(std::uint32_t name)
{
    return [=](Said& said) { SurfaceEntered(said, name, false); };
}

// The compositor offers wp_fractional_scale_manager_v1 and wp_viewporter.
Event FractionalOffered()
{
    return [](Said& said) { said.fractionalOffered = true; };
}

Event Preferred(std::uint32_t scale120)
{
    return [=](Said& said) { PreferredScaleTold(said, scale120); };
}

Event PreferredBuffer(int scale)
{
    return [=](Said& said) { PreferredBufferScaleTold(said, scale); };
}

// The content's size as libdecor tells it, and the states.
Event Configure(int width, int height, bool maximized = true, int boundsWidth = 0, int boundsHeight = 0)
{
    return [=](Said& said) {
        ConfigureSaid configure;
        configure.width = width;
        configure.height = height;
        configure.maximized = maximized;
        configure.boundsWidth = boundsWidth;
        configure.boundsHeight = boundsHeight;
        Configured(said, configure);
    };
}

// libdecor's plugin's title bar, measured once a state was committed.
Event TitleBar(int height)
{
    return [=](Said& said) { DecorationsMeasured(said, 0, height); };
}

std::vector<Event> Then(std::vector<Event> first, const std::vector<Event>& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

struct Expected {
    int width, height;       // logical
    std::uint32_t scale120;  // drawn at
    bool viewport;
    int bufferScale;
    int bufferWidth, bufferHeight;
    int block;  // the core's block scale
};

struct Row {
    std::string name;
    std::vector<Event> events;
    Expected expected;
};

// As the driver fits the window: the monitor to the core, the shape from the
// core's wish, the size given to the core.
struct Decision {
    WindowShape shape;
    WindowGeometry geometry;
};

Decision Decide(const std::vector<Event>& events)
{
    Said said;
    for (const auto& event : events)
        event(said);
    Decision decision;
    decision.geometry = OnMonitor({}, MonitorOf(said), Face);
    decision.shape = ShapeOf(said, decision.geometry.wanted);
    decision.geometry = Resized(decision.geometry, decision.shape.physical, Face);
    return decision;
}

void Check(const std::vector<Row>& rows)
{
    for (const auto& row : rows) {
        const Decision made = Decide(row.events);
        const WindowShape& shape = made.shape;
        const Expected& e = row.expected;
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shape.width, e.width);
        EXPECT_EQ(shape.height, e.height);
        EXPECT_EQ(shape.scale120, e.scale120);
        EXPECT_EQ(shape.viewport, e.viewport);
        EXPECT_EQ(shape.bufferScale, e.bufferScale);
        EXPECT_EQ(shape.physical.width, e.bufferWidth);
        EXPECT_EQ(shape.physical.height, e.bufferHeight);
        EXPECT_EQ(made.geometry.area.scale, e.block);
    }
}

TEST(WaylandWindowShape, SwayWestonAndCageAsRecordedHere)
{
    // sway 1.7: the output at bind; a first configure of 0 x 0, then its own
    // title bar (server-side, at once), and after the first picture the
    // configure maximised to the output; enter comes last.
    const std::vector<Event> sway = {Output(1, 1024, 768), Configure(0, 0, false)};
    const std::vector<Event> sway2 = {Output(1, 1024, 768, 2), Configure(0, 0, false)};
    // weston: maximised at once, with no title bar of its own: libdecor's,
    // counted into the content only once a state was committed.
    const std::vector<Event> weston = {Output(1, 640, 400), Configure(640, 400), TitleBar(24), Configure(640, 376)};
    // cage: 0 x 0 first, client-side decorations, then maximised.
    const std::vector<Event> cage = {Output(1, 1280, 720), Configure(0, 0, false), TitleBar(24)};
    Check({
        {"sway 1.7: the first configure leaves the size to the window: the output's", sway,
         {1024, 768, 120, false, 1, 1024, 768, 1}},
        {"sway 1.7: maximised to the output after the first picture, then entered",
         Then(sway, {Configure(1024, 768), Enter(1)}), {1024, 768, 120, false, 1, 1024, 768, 1}},
        {"sway 1.7 at scale 2: buffer scale 2 from the first configure, told at bind", sway2,
         {512, 384, 240, false, 2, 1024, 768, 2}},
        {"sway 1.7: the output's scale goes from 2 to 3 while it runs, and the configure follows",
         Then(sway2, {Configure(512, 384), Enter(1), Scale(1, 3), Configure(341, 256)}),
         {341, 256, 360, false, 3, 1023, 768, 3}},
        {"sway 1.7: another tiled beside it halves its width",
         Then(sway, {Configure(1024, 768), Enter(1), Configure(512, 768)}), {512, 768, 120, false, 1, 512, 768, 1}},
        {"weston: maximised at once, below libdecor's title bar", Then(weston, {Enter(1)}),
         {640, 376, 120, false, 1, 640, 376, 1}},
        {"cage: the first configure leaves the size to the window: the output's less the title bar", cage,
         {1280, 696, 120, false, 1, 1280, 696, 1}},
        {"cage: then maximised", Then(cage, {Configure(1280, 696), Enter(1)}),
         {1280, 696, 120, false, 1, 1280, 696, 1}},
    });
}

TEST(WaylandWindowShape, GnomeAndKdeAsRecordedHereAndAsFound)
{
    // mutter 43 (recorded here): the output's scale at bind, before the first
    // configure, maximised at once below GNOME's top bar; no fractional scales,
    // no xdg-decoration: libdecor's cairo title bar, 24 high, counted into the
    // content once a state was committed.
    const std::vector<Event> gnome43 = {Output(1, 1920, 1080), Configure(1920, 1048), TitleBar(24),
                                        Configure(1920, 1024), Enter(1)};
    // mutter 43 as found at other times: a first configure that leaves the
    // size to the window, then configure(1920, 24), its title bar alone, which
    // libdecor makes a content height of 0.
    const std::vector<Event> gnome43Zero = {Output(1, 1920, 1080), Configure(0, 0, false), TitleBar(24)};
    const std::vector<Event> gnome43x2 = {Output(1, 3840, 2160, 2), Configure(0, 0, false), TitleBar(24)};
    // KWin 5.27 (recorded here at --scale 2 and 1.5): the output's mode and
    // scale at bind, the preferred scale before the first configure (120, then
    // the output's), its own title bar at once, maximised below it, then enter.
    const std::vector<Event> kwin2 = {Output(1, 2048, 1536, 2), FractionalOffered(), Preferred(120), Preferred(240),
                                      Configure(1024, 731), Enter(1)};
    const std::vector<Event> kwin150 = {Output(1, 1536, 1152, 2), FractionalOffered(), Preferred(120),
                                        Preferred(180), Configure(1024, 731), Enter(1)};
    // sway 1.10 at 150 % tells the fractional scale only once the window shows.
    const std::vector<Event> sway110 = {Output(1, 1920, 1080, 2), FractionalOffered(), Configure(1280, 720),
                                        Enter(1)};
    Check({
        {"GNOME 43: maximised at once below the top bar and libdecor's title bar", gnome43,
         {1920, 1024, 120, false, 1, 1920, 1024, 1}},
        {"GNOME 43: a first configure that leaves the size to the window: the output's, less the title bar",
         gnome43Zero, {1920, 1056, 120, false, 1, 1920, 1056, 1}},
        {"GNOME 43: configure(1920, 24) is the title bar alone: the height left to the window stays within the output",
         Then(gnome43Zero, {Enter(1), Configure(1920, 0)}), {1920, 1056, 120, false, 1, 1920, 1056, 1}},
        {"GNOME 43: then maximised", Then(gnome43Zero, {Enter(1), Configure(1920, 0), Configure(1920, 1024)}),
         {1920, 1024, 120, false, 1, 1920, 1024, 1}},
        {"GNOME 43 at scale 2: the output's scale, told at bind, holds from the first configure", gnome43x2,
         {1920, 1056, 240, false, 2, 3840, 2112, 2}},
        {"GNOME 43 at scale 2: configure(1920, 24) at scale 2",
         Then(gnome43x2, {Enter(1), Configure(1920, 0)}), {1920, 1056, 240, false, 2, 3840, 2112, 2}},
        {"GNOME 43 at 150 %: no fractional scale offered, scale 2 handed over and the window shrunk; "
         "configure(1706, 24) leaves the height within the output",
         {Output(1, 2560, 1440, 2), Configure(0, 0, false), TitleBar(24), Enter(1), Configure(1706, 0)},
         {1706, 696, 240, false, 2, 3412, 1392, 2}},
        {"GNOME 48 at a monitor scale of 1.4953: 179/120 preferred, the GTK title bar drawn by libdecor",
         {Output(1, 2560, 1440, 2), FractionalOffered(), Configure(0, 0, false), TitleBar(37), Enter(1),
          Preferred(179), Configure(1712, 926)},
         {1712, 926, 179, true, 1, 2554, 1381, 1}},
        {"GNOME 48: before its preferred scale, the first configure leaves the size within the output",
         {Output(1, 2560, 1440, 2), FractionalOffered(), Configure(0, 0, false), TitleBar(37)},
         {1280, 683, 240, false, 2, 2560, 1366, 2}},
        {"KWin 5.27 --scale 2: 120 then 240 before the first configure, its own title bar", kwin2,
         {1024, 731, 240, false, 2, 2048, 1462, 2}},
        {"KWin 5.27 at 150 %: exact through the viewport", kwin150, {1024, 731, 180, true, 1, 1536, 1097, 1}},
        {"KWin: a change from 150 % to 200 % while it runs: a whole scale needs no viewport",
         Then(kwin150, {Preferred(240), Configure(768, 539)}), {768, 539, 240, false, 2, 1536, 1078, 2}},
        {"sway 1.10 at 150 %: before the window shows, the output's whole scale", sway110,
         {1280, 720, 240, false, 2, 2560, 1440, 2}},
        {"sway 1.10 at 150 %: once it shows, the fractional scale through the viewport",
         Then(sway110, {Preferred(180)}), {1280, 720, 180, true, 1, 1920, 1080, 1}},
    });
}

TEST(WaylandWindowShape, WhichScaleWins)
{
    const std::vector<Event> two = {Output(1, 1024, 768, 1), Output(2, 2048, 1536, 2)};
    Check({
        {"two outputs, on neither yet: the largest scale, so that none enlarges it",
         Then(two, {Configure(1024, 768)}), {1024, 768, 240, false, 2, 2048, 1536, 2}},
        {"on the output of scale 1: its scale", Then(two, {Configure(1024, 768), Enter(1)}),
         {1024, 768, 120, false, 1, 1024, 768, 1}},
        {"across both: the larger scale", Then(two, {Configure(1024, 768), Enter(1), Enter(2)}),
         {1024, 768, 240, false, 2, 2048, 1536, 2}},
        {"moved from the one to the other", Then(two, {Enter(1), Configure(1024, 768), Enter(2), Leave(1)}),
         {1024, 768, 240, false, 2, 2048, 1536, 2}},
        {"the output it was on goes: the others count again", Then(two, {Enter(2), Gone(2), Configure(1024, 768)}),
         {1024, 768, 120, false, 1, 1024, 768, 1}},
        {"a preferred buffer scale (wl_surface 6) wins over the outputs'",
         Then(two, {Enter(1), PreferredBuffer(3), Configure(1024, 768)}), {1024, 768, 360, false, 3, 3072, 2304, 3}},
        {"a fractional scale wins over both, where viewports are offered",
         Then(two, {FractionalOffered(), PreferredBuffer(2), Preferred(150), Configure(1024, 768)}),
         {1024, 768, 150, true, 1, 1280, 960, 1}},
        {"a fractional scale without viewports is not used", Then(two, {Enter(1), Preferred(150), Configure(1024, 768)}),
         {1024, 768, 120, false, 1, 1024, 768, 1}},
        {"sway 1.10 at scale 3: a whole preferred scale is the buffer scale, without a viewport",
         {Output(1, 1023, 768, 3), FractionalOffered(), Configure(0, 0, false), Enter(1), Preferred(360),
          Configure(341, 256)},
         {341, 256, 360, false, 3, 1023, 768, 3}},
        {"a fractional scale of 0 keeps the one told before",
         Then(two, {FractionalOffered(), Preferred(180), Preferred(0), Configure(1024, 768)}),
         {1024, 768, 180, true, 1, 1536, 1152, 1}},
    });
}

TEST(WaylandWindowShape, NoSideOutgrowsTheOutput)
{
    const std::vector<Event> output = {Output(1, 1280, 720)};
    Check({
        {"no output told yet: the fallback room", {Configure(0, 0, false)}, {640, 480, 120, false, 1, 640, 480, 1}},
        {"a configure larger than any output is held to the largest", Then(output, {Configure(INT32_MAX, 5000)}),
         {1280, 720, 120, false, 1, 1280, 720, 1}},
        {"a side left to the window on an output turned a quarter",
         {Output(1, 1280, 720, 1, true), Configure(0, 0, false), TitleBar(24)},
         {720, 1256, 120, false, 1, 720, 1256, 1}},
        {"configure_bounds (xdg-shell 4) hold a side left to the window, title bar included",
         Then(output, {Configure(0, 0, false, 800, 600), TitleBar(24)}), {800, 576, 120, false, 1, 800, 576, 1}},
        {"bounds leave a side the configure gives a maximised window as it is",
         Then(output, {Configure(1000, 700, true, 800, 600)}), {1000, 700, 120, false, 1, 1000, 700, 1}},
        {"a floating window's suggested size is held within the output, title bar included",
         Then(output, {Configure(0, 0, false), TitleBar(24), Configure(2000, 1000, false)}),
         {1280, 696, 120, false, 1, 1280, 696, 1}},
        {"and within the bounds", Then(output, {Configure(1000, 700, false, 800, 600)}),
         {800, 600, 120, false, 1, 800, 600, 1}},
        {"a floating window's suggested size within the output is taken",
         Then(output, {Configure(0, 0, false), TitleBar(24), Configure(400, 300, false)}),
         {400, 300, 120, false, 1, 400, 300, 1}},
        {"an output smaller than the face: the output, not the face",
         {Output(1, 160, 90), Configure(0, 0, false)}, {160, 90, 120, false, 1, 160, 90, 1}},
    });
}

}  // namespace
