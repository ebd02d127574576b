// Which X11 monitor a window opens on and which one holds it, and the room a
// monitor gives: pure rules over rectangles of the root window, free of X
// headers, so tested anywhere.
#pragma once

#include <vector>

// A rectangle of the root window, in its pixels.
struct RootRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
};

struct Monitor {
    RootRect rect;
    bool primary = false;
};

RootRect Overlap(const RootRect& a, const RootRect& b);

// The monitors that describe the screen: RandR's, unless Xinerama's heads
// cover more of the root (a server running Xinerama over several screens lists
// only its first screen as RandR's monitor); the whole root where neither
// lists a monitor on it. Monitors wholly off the root are dropped.
std::vector<Monitor> ScreenMonitors(const std::vector<Monitor>& randr, const std::vector<Monitor>& xinerama,
                                    const RootRect& root);

// The monitor a new window opens on: the one holding the pointer, else the
// primary, else the first. `monitors` is never empty.
int OpeningMonitor(const std::vector<Monitor>& monitors, int pointerX, int pointerY, bool pointerKnown);

// The monitor that holds most of `window`; the first of equals; -1 where the
// window lies on none.
int MonitorHolding(const std::vector<Monitor>& monitors, const RootRect& window);

// The work area on `monitor`: a work area is published for the whole root,
// so it is cut to the monitor; where it leaves nothing of the monitor, or is
// none (empty), the whole monitor.
RootRect WorkAreaOn(const RootRect& monitor, const RootRect& workArea);
