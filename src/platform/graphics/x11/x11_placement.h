// Where the X11 window is: the monitor it opens on, measured at platform
// start, and the one it is on after each move or change of the monitors or
// of the desktop's scale, reported to the core (driver.h), whose geometry the
// drawing then follows.
#pragma once

#include <X11/Xlib.h>

#include "platform/graphics/driver.h"
#include "platform/graphics/x11/x11_monitor_rule.h"

// Program thread, platform start: connects and measures the monitor the
// window will open on (driver.h's `prepare`).
bool PrepareX11Screen(ScreenRoom& room, Reason& whyNot);
// Where the window is made: the top left of its monitor's work area.
// Program or window thread, before the window exists.
RootRect OpeningPlace();

// Window thread, before the window is made: asks the window thread's
// connection for RandR's notices of a change of the monitors, which
// MonitorsNoticed then tells.
void WatchMonitors(Display* display);
// Window thread: a RandR notice came since the last call.
bool MonitorsNoticed();

// What changed since the window was last followed; window thread.
struct ScreenChange {
    bool resources = false;  // the root's RESOURCE_MANAGER: perhaps a new desktop scale
    bool monitors = false;   // RandR said the monitors changed, or the root changed size
    bool configured = false; // the window was moved or resized: it is now `window`
    RootRect window;         // in root pixels
};
// What the window should do next: nothing, or take `rect` (root pixels).
struct WindowRequest {
    bool move = false;
    bool resize = false;
    RootRect rect;
};
// Window thread, drawing lock not held: measures what `change` says may be
// new, reports it to the core and has the drawing follow, under the drawing
// lock; tells where the window must go where nobody else will take it there.
WindowRequest FollowWindow(const ScreenChange& change);
