// The Wayland window: a toplevel decorated by libdecor, asked for maximised,
// made at platform start so that its first configure comes before the drawing
// area is known; the output it is on, and its scale or the fractional scale
// the compositor prefers for it. Its size is always that of its content: the
// decorations, where libdecor's plugin draws them, lie outside it. Knows
// nothing of painting: its listeners write what the compositor says into the
// record (window_shape.h) and it applies the shape the rule makes of it.
// Owned and guarded like the connection (wayland_display.h).
#pragma once

#include <libdecor.h>

#include <cstdint>

#include "platform/graphics/driver.h"
#include "platform/graphics/wayland/shm_buffers.h"
#include "platform/graphics/wayland/wayland_display.h"
#include "platform/graphics/wayland/window_shape.h"

namespace wayland {

struct Window {
    wl_surface* surface = nullptr;
    libdecor_frame* frame = nullptr;  // the toplevel and its decorations
    // Where the compositor offers both: its preferred scale, and the viewport
    // that shows a buffer of physical pixels at the window's logical size.
    wp_fractional_scale_v1* fractionalScale = nullptr;
    wp_viewport* viewport = nullptr;
    bool configured = false;  // the first configure came: buffers may be attached
    bool configurePending = false;  // acknowledged, to take effect with the next commit
    // Something the window's shape follows changed (a configure, an output,
    // a scale): the window thread fits the window to it before the next commit.
    bool refit = true;
    WindowShape shown;  // as last fitted (FitWindow)
    int geometryWidth = 0;  // the content's size libdecor was last told
    int geometryHeight = 0;
    // Closed by the user: unmapped, never committed again, and no configure
    // acknowledged (an unmapped toplevel's serials are void).
    bool hidden = false;
};

// The driver's one record: the connection and its window. Owned by
// wayland_driver.cpp, which hands it to the parts: the program's thread alone
// until the window thread starts, then guarded by the drawing lock.
struct Link {
    Connection connection;
    libdecor* decorations = nullptr;  // made with the connection, for every window on it
    bool noDecorationPlugin = false;  // libdecor loaded none: it draws no title bar
    Said said;  // what the compositor said of the outputs and the window: the rule's one input
    Window window;
};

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
// Window thread (or the program's thread before it starts), drawing lock
// held: tells the core the window's monitor and the size the compositor gave,
// and applies the shape the rule (window_shape.h) makes of what was said and
// what the core decided: the surface's logical size, the buffer scale or the
// viewport, libdecor's content size and the opaque region. Returns the shape
// its buffers must have.
BufferShape FitWindow(Link& link);

}  // namespace wayland
