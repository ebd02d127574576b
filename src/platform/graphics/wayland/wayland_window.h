// The Wayland window: an xdg toplevel asked for maximised, made at platform
// start so that its first configure tells the drawing area, and the scale
// of the outputs it is on, or the fractional scale the compositor prefers for
// it. Owned like the connection; no lock.
#pragma once

#include <cstdint>

#include "platform/graphics/driver.h"
#include "platform/graphics/wayland/wayland_display.h"

namespace wayland {

// Owned like the connection.
struct Window {
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    // Where the compositor offers both: its preferred scale, and the viewport
    // that shows a buffer of physical pixels at the window's logical size.
    wp_fractional_scale_v1* fractionalScale = nullptr;
    wp_viewport* viewport = nullptr;
    std::uint32_t preferredScale = 0;  // in 120ths; 0 until the compositor tells one
    bool configured = false;  // the first configure came: buffers may be attached
    bool ackPending = false;
    std::uint32_t ackSerial = 0;
    int offeredWidth = 0;  // of the last configure; 0 leaves the size to us
    int offeredHeight = 0;
    int width = 0;  // the surface, in logical pixels
    int height = 0;
    int scale = 1;            // of the outputs: the largest of those the window is on
    int blockScale = 1;       // buffer pixels per canvas pixel, each way, as the core's rule gives it
    bool rescaled = false;    // the scale or the preferred scale changed since the buffers were made
    bool damageAll = false;   // the next commit shows a buffer of a new size or scale
    wl_callback* frame = nullptr;  // from a commit until the compositor asks for the next frame
    bool hidden = false;      // closed by the user: unmapped, never committed again
    PixelRect unsent;         // canvas pixels changed since the last commit
};

extern Window window;

// The drawing area was measured at the preferred fractional scale, in whole
// blocks of physical pixels: only then do the buffers follow that scale, as a
// canvas of logical pixels in such blocks would fill only part of the window.
// Kept for a later window of the same program, which keeps the drawing area.
extern bool measuredFractional;

// Asks for a maximised window and waits for the compositor's first word on it.
// No buffer yet, so nothing shows.
bool CreateWindow(Text& whyNot);
void DestroyWindow();
// The room the compositor offered for the maximised window, else the current
// mode of the first output, in physical pixels, and the desktop's scale: the
// fractional scale where it is known by then, else the outputs'.
ScreenRoom MeasuredRoom();
// The desktop's scale for the window now, as the core's rule takes it.
double WindowDesktopScale();
// Follows the outputs the window is on: called when they change.
void UpdateWindowScale();

}  // namespace wayland
