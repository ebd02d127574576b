// The X11 window's monitor: chosen at start, followed afterwards. A new window
// opens on the monitor holding the pointer (the primary, or the first, where
// the pointer is on none): the one a user is looking at, where window managers
// commonly put new windows too, and where the window goes by itself when no
// window manager runs. Afterwards the window is on the monitor that holds most
// of it. Without a window manager the driver gives the window the place one
// would: the work area's top left, at the size the core wants; with one, it
// only asks a window left on no monitor to come back to one.
// Relies on: RandR's notices, asked for on the window thread's Xlib connection
// through its XCB one and caught by an Xlib event converter (Xlibint.h's
// XESetWireToEvent), as the RandR library itself does; the work area of the
// current desktop as EWMH publishes it, for the whole root.
// Cannot: know a work area per monitor (EWMH publishes one for the root, which
// is cut to the monitor: a panel on another monitor is not seen); move a
// maximised window that a window manager keeps where it is.
#include "platform/graphics/x11/x11_placement.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlibint.h>
#include <xcb/randr.h>

#include <vector>

#include "platform/graphics/x11/x11_drawing.h"
#include "platform/graphics/x11/x11_monitors.h"
#include "platform/graphics/x11/x11_server.h"

namespace {

// Owner: the program's thread at platform start and until the window thread
// starts; the window thread alone from then on. No lock.
struct Placement {
    std::vector<Monitor> monitors;  // as last read
    double desktopScale = 1;        // as last read
    RootRect window;                // where the window is, or is to be made
} placement;

// Written by the Xlib event converters on the window thread, read there. No lock.
bool monitorsNoticed = false;

ScreenRoom RoomOn(const Monitor& monitor, RootRect& workArea)
{
    workArea = WorkAreaOn(monitor.rect, ReadWorkArea());
    ScreenRoom room;
    room.width = workArea.width;
    room.height = workArea.height;
    room.maximised = true;
    room.desktopScale = placement.desktopScale;
    room.screenWidth = monitor.rect.width;
    room.screenHeight = monitor.rect.height;
    return room;
}

int PointerMonitor()
{
    int x = 0;
    int y = 0;
    const bool known = ReadPointer(x, y);
    return OpeningMonitor(placement.monitors, x, y, known);
}

bool SameRoom(const ScreenRoom& a, const ScreenRoom& b)
{
    return a.width == b.width && a.height == b.height && a.desktopScale == b.desktopScale &&
           a.screenWidth == b.screenWidth && a.screenHeight == b.screenHeight;
}

// RandR's notices need nothing but noting: the monitors are read anew. Not
// queued, so Xlib, which knows no RandR events, never sees them.
Bool NoteMonitors(Display*, XEvent*, xEvent*)
{
    monitorsNoticed = true;
    return False;
}

}  // namespace

bool PrepareX11Screen(ScreenRoom& room, Reason& whyNot)
{
    if (ServerConnection() == nullptr) {
        DisplayUnreachable(whyNot);
        return false;
    }
    placement.desktopScale = DesktopScale();
    placement.monitors = ReadMonitors();
    RootRect workArea;
    room = RoomOn(placement.monitors[PointerMonitor()], workArea);
    placement.window = {workArea.x, workArea.y, 1, 1};
    return true;
}

RootRect OpeningPlace()
{
    return placement.window;
}

void WatchMonitors(Display* display)
{
    xcb_connection_t* own = XGetXCBConnection(display);
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(own, &xcb_randr_id);
    if (randr == nullptr || !randr->present)
        return;
    // The server sends a client only the notices of the version it announced.
    std::free(xcb_randr_query_version_reply(own, xcb_randr_query_version(own, 1, 5), nullptr));
    XESetWireToEvent(display, randr->first_event + XCB_RANDR_SCREEN_CHANGE_NOTIFY, NoteMonitors);
    XESetWireToEvent(display, randr->first_event + XCB_RANDR_NOTIFY, NoteMonitors);
    xcb_randr_select_input(own, ServerScreen().root,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
}

bool MonitorsNoticed()
{
    const bool noticed = monitorsNoticed;
    monitorsNoticed = false;
    return noticed;
}

WindowRequest FollowWindow(const ScreenChange& change)
{
    if (change.resources)
        placement.desktopScale = DesktopScale();
    if (change.monitors)
        placement.monitors = ReadMonitors();
    if (change.configured)
        placement.window = change.window;
    int holding = MonitorHolding(placement.monitors, placement.window);
    // Left on no monitor by a change of the monitors (the one it was on went):
    // it lands on the one a new window would open on.
    const bool lands = holding < 0 && change.monitors;
    if (holding < 0)
        holding = PointerMonitor();
    RootRect workArea;
    const ScreenRoom room = RoomOn(placement.monitors[holding], workArea);

    WindowGeometry geometry;
    bool newMonitor = false;
    {
        std::lock_guard<std::mutex> lock(DrawingLock());
        newMonitor = !SameRoom(room, CurrentGeometry().monitor);
        if (newMonitor)
            ReportMonitor(room);
        const WindowSize given = CurrentGeometry().given;
        if (change.configured && (given.width != change.window.width || given.height != change.window.height))
            ReportWindowSize({change.window.width, change.window.height});
        FollowGeometryX11();
        geometry = CurrentGeometry();
    }
    WindowRequest request;
    request.rect = {workArea.x, workArea.y, geometry.wanted.width, geometry.wanted.height};
    if (!WindowManagerRuns()) {
        request.move = request.resize = lands || newMonitor;
    } else {
        request.move = lands;
    }
    return request;
}
