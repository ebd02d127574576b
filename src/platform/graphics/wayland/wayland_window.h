// The Wayland window: a toplevel decorated by libdecor, asked for maximised,
// made at platform start so that its first configure tells the drawing area,
// and the scale of the outputs it is on, or the fractional scale the
// compositor prefers for it. Its size is always that of its content: the
// decorations, where libdecor's plugin draws them, lie outside it. Knows nothing of painting: it keeps what a picture must follow (the
// size, the scale, a configure to acknowledge). Owned and guarded like the
// connection (wayland_display.h).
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
    bool configured = false;  // the first configure came: buffers may be attached
    bool configurePending = false;  // acknowledged, to take effect with the next commit
    int offeredWidth = 0;  // the content's, of the last configure; 0 leaves the size to us
    int offeredHeight = 0;
    int width = 0;  // the surface (the content), in logical pixels, as last painted
    int height = 0;
    int geometryWidth = 0;  // the content's size libdecor was last told
    int geometryHeight = 0;
    int scale = 1;            // of the outputs: the largest of those the window is on
    int blockScale = 1;       // buffer pixels per canvas pixel, each way, as the core's rule gives it
    bool rescaled = false;    // the scale or the preferred scale changed since the buffers were made
    bool damageAll = false;   // the next commit shows a buffer of a new size or scale
    bool hidden = false;      // closed by the user: unmapped, never committed again
    PixelRect unsent;         // canvas pixels changed since the last commit
};

// The driver's one record: the connection and its window. Owned by
// wayland_driver.cpp, which hands it to the parts: the program's thread alone
// until the window thread starts, then guarded by the drawing lock.
struct Link {
    Connection connection;
    libdecor* decorations = nullptr;  // made with the connection, for every window on it
    bool noDecorationPlugin = false;  // libdecor loaded none: it draws no title bar
    Window window;
    // The drawing area was measured at the preferred fractional scale, in whole
    // blocks of physical pixels: only then do the buffers follow that scale, as a
    // canvas of logical pixels in such blocks would fill only part of the window.
    // Kept for a later window of the same program, which keeps the drawing area.
    bool measuredFractional = false;
    // The room measured at start, in physical pixels: no window side grows beyond it.
    int roomWidth = 0;
    int roomHeight = 0;
};

// The one answer to "is the window drawn at its physical size": at the
// compositor's preferred fractional scale through a viewport, rather than at
// the outputs' whole scale through the buffer scale.
bool DrawnAtPhysicalSize(const Link& link);
// The window's scale in 120ths: the fractional one where it is drawn at its
// physical size, else the outputs' whole one.
std::uint32_t WindowScale120(const Link& link);

// Connects to the compositor, its outputs' changes followed by the window,
// and starts libdecor on the connection. Where libdecor loads no plugin, it
// goes on: the compositor may still draw decorations, and the clock runs without.
bool ConnectLink(Link& link, Text& whyNot);
void DisconnectLink(Link& link);
// Program thread, once the window shows: where libdecor loaded no plugin, one
// line on standard error says what that means.
void SayWhereUndecorated(const Link& link);
// Asks for a maximised window and waits for the compositor's first word on it.
// No buffer yet, so nothing shows.
bool CreateWindow(Link& link, Text& whyNot);
void DestroyWindow(Link& link);
// The window's title and app id, before its first buffer (the compositor
// applies its rules for the app id then).
void NameWindow(Link& link, const char* title, const char* appId);
// The content's size, in logical pixels, as painted from now on: libdecor
// places the decorations around it.
void SetContentSize(Link& link, int width, int height);
// The room the compositor offered for the maximised window, else the current
// mode of the first output, in physical pixels and never beyond the screen,
// and the desktop's scale: the fractional scale where it is known by then,
// else the outputs'. Kept in the link as the bound of the window's size.
ScreenRoom MeasuredRoom(Link& link);
// The desktop's scale for the window now, as the core's rule takes it.
double WindowDesktopScale(const Link& link);

}  // namespace wayland
