// The Wayland window: a toplevel decorated by libdecor, asked for maximised,
// made at platform start so that its first configure comes before the drawing
// area is known; the output it is on, and its scale or the fractional scale
// the compositor prefers for it. Its size is always that of its content: the
// decorations, where libdecor's plugin draws them, lie outside it. Knows
// nothing of painting: it keeps what a picture must follow and fits the
// surface to the core's geometry. Owned and guarded like the connection
// (wayland_display.h).
#pragma once

#include <libdecor.h>

#include <cstdint>

#include "platform/graphics/driver.h"
#include "platform/graphics/wayland/wayland_display.h"

namespace wayland {

struct Window {
    wl_surface* surface = nullptr;
    libdecor_frame* frame = nullptr;  // the toplevel and its decorations
    // Where the compositor offers both: its preferred scale, and the viewport
    // that shows a buffer of physical pixels at the window's logical size.
    wp_fractional_scale_v1* fractionalScale = nullptr;
    wp_viewport* viewport = nullptr;
    std::uint32_t preferredScale = 0;  // in 120ths, bounded on arrival; 0 until the compositor tells one
    int outputScale = 1;  // of the output the window is on; before it is on one, the largest
    bool configured = false;  // the first configure came: buffers may be attached
    bool configurePending = false;  // acknowledged, to take effect with the next commit
    int offeredWidth = 0;  // the content's, of the last configure; 0 leaves the size to us
    int offeredHeight = 0;
    // Something the window's geometry follows changed (a configure, an output,
    // a scale): the window thread fits the window to it before the next commit.
    bool refit = true;
    // As last fitted (FitWindow):
    int width = 0;  // the surface (the content), in logical pixels
    int height = 0;
    std::uint32_t scale120 = 0;  // the scale the buffers are drawn at
    int geometryWidth = 0;  // the content's size libdecor was last told
    int geometryHeight = 0;
    bool hidden = false;      // closed by the user: unmapped, never committed again
};

// What the window thread last fitted the buffers to: physical pixels and the
// core's block scale.
struct BufferShape {
    int width = 0;
    int height = 0;
    int blockScale = 1;
    bool operator!=(const BufferShape& other) const
    {
        return width != other.width || height != other.height || blockScale != other.blockScale;
    }
};

// The driver's one record: the connection and its window. Owned by
// wayland_driver.cpp, which hands it to the parts: the program's thread alone
// until the window thread starts, then guarded by the drawing lock.
struct Link {
    Connection connection;
    libdecor* decorations = nullptr;  // made with the connection, for every window on it
    bool noDecorationPlugin = false;  // libdecor loaded none: it draws no title bar
    Window window;
};

// The one answer to "is the window drawn at its physical size": at the
// compositor's preferred fractional scale through a viewport, rather than at
// the output's whole scale through the buffer scale.
bool DrawnAtPhysicalSize(const Link& link);
// The window's scale in 120ths: the fractional one where it is drawn at its
// physical size, else the output's whole one.
std::uint32_t WindowScale120(const Link& link);

// Connects to the compositor, its outputs' changes followed by the window,
// and starts libdecor on the connection. Where libdecor loads no plugin, it
// goes on: the compositor may still draw decorations, and the clock runs without.
bool ConnectLink(Link& link, Reason& whyNot);
void DisconnectLink(Link& link);
// Program thread, once the window shows: where libdecor loaded no plugin, one
// line on standard error says what that means.
void SayWhereUndecorated(const Link& link);
// Asks for a maximised window and waits for the compositor's first word on it.
// No buffer yet, so nothing shows.
bool CreateWindow(Link& link, Reason& whyNot);
void DestroyWindow(Link& link);
// The window's title and app id, before its first buffer (the compositor
// applies its rules for the app id then).
void NameWindow(Link& link, const char* title, const char* appId);
// The monitor the window is on, for the core: the mode of the output it
// entered first, else of the first output that tells one, in physical
// pixels, and the window's scale there.
ScreenRoom MonitorOf(const Link& link);
// Window thread (or the program's thread before it starts), drawing lock
// held: tells the core the window's monitor and the size the compositor gave,
// and fits the surface to what the core decided: its logical size (exactly a
// configure's), the scale it is drawn at, libdecor's content size and the
// opaque region. Returns the shape its buffers must have.
BufferShape FitWindow(Link& link);

}  // namespace wayland
