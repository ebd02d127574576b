// What the compositor has said of the window so far, in one record, and the
// one rule that makes the window's shape from it: which monitor and scale the
// core hears of, the window's logical size, and its buffer's size and scale or
// viewport. The listeners only feed the record (the functions below) and apply
// what the rule says. Free of Wayland headers so that the sequences real
// compositors send are table tests.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/wayland/fractional_scale.h"
#include "platform/graphics/window_geometry.h"

namespace wayland {

struct OutputSaid {
    std::uint32_t name = 0;  // of its global
    int scale = 1;           // wl_output.scale, within 1 and MaxOutputScale
    int modeWidth = 0;       // the current mode, in output pixels; 0 until told
    int modeHeight = 0;
    bool sideways = false;  // turned a quarter: the mode's width stands upright
    bool entered = false;   // the window's surface is on it
};

// The last configure as libdecor hands it on, in logical pixels.
struct ConfigureSaid {
    int width = 0;  // the content's; 0 leaves that side to the window
    int height = 0;
    // Placed by the compositor (maximised, full screen or tiled): a size it
    // gives is the window's; otherwise it is a suggestion.
    bool maximized = false;
    bool fullscreen = false;
    bool tiled = false;
    // xdg_toplevel.configure_bounds (version 4): the largest the window should
    // be; 0 where not told. libdecor 0.1 binds xdg_wm_base at version 2, so
    // they never come through it, and has no call that passes them on: the
    // rule holds them for the day it does.
    int boundsWidth = 0;
    int boundsHeight = 0;
};

struct Said {
    std::vector<OutputSaid> outputs;  // in the order the compositor announced them
    // The compositor offers both wp_fractional_scale_manager_v1 and wp_viewporter.
    bool fractionalOffered = false;
    std::uint32_t preferredScale = 0;  // wp_fractional_scale_v1's, in 120ths, bounded; 0 until told
    int preferredBufferScale = 0;      // wl_surface.preferred_buffer_scale (version 6); 0 until told
    ConfigureSaid configure;
    // What libdecor's plugin draws around the content (its title bar), in
    // logical pixels; 0 where the compositor decorates (xdg-decoration's
    // server-side mode) or nobody does.
    int decorationLeft = 0;
    int decorationTop = 0;
};

// --- feeding the record, one function an event ---

void OutputAnnounced(Said& said, std::uint32_t name);
void OutputGone(Said& said, std::uint32_t name);
void OutputScaleTold(Said& said, std::uint32_t name, std::int32_t factor);
// Only the current mode counts.
void OutputModeTold(Said& said, std::uint32_t name, bool current, std::int32_t width, std::int32_t height);
void OutputTransformTold(Said& said, std::uint32_t name, bool sideways);
void SurfaceEntered(Said& said, std::uint32_t name, bool entered);
// A fractional scale of 0 means nothing: the window keeps the one it had.
void PreferredScaleTold(Said& said, std::uint32_t told);
void PreferredBufferScaleTold(Said& said, std::int32_t told);
void Configured(Said& said, const ConfigureSaid& configure);
void DecorationsMeasured(Said& said, int left, int top);
// The window went: what was said of it goes with it; the outputs stay.
void ForgetWindow(Said& said);

// --- the rule ---

// The monitor the window is on, for the core (ReportMonitor): the mode of an
// output it entered (the one of the largest scale), else of the first that
// tells one, in physical pixels, and the window's scale there.
ScreenRoom MonitorOf(const Said& said);

struct WindowShape {
    int width = 0;  // logical: the surface, libdecor's content, the viewport's destination
    int height = 0;
    std::uint32_t scale120 = FractionalScaleDenominator;  // the scale the buffer is drawn at
    bool viewport = false;  // a buffer of physical pixels shown at the logical size (buffer scale 1)
    int bufferScale = 1;    // wl_surface.set_buffer_scale: scale120 / 120 where no viewport
    WindowSize physical;    // the buffer's size, which the core hears as the size given
    bool operator==(const WindowShape& other) const
    {
        return width == other.width && height == other.height && scale120 == other.scale120 &&
               viewport == other.viewport && bufferScale == other.bufferScale;
    }
};

// The window's shape once the core has decided what it wants (`wanted`, in
// physical pixels, of the core's record). A side the configure gives is taken
// as given; a side it leaves to the window takes the core's wish. Either way
// no side outgrows the output (less the decorations, where the window takes
// it) nor the configure's bounds, nor what a buffer can address.
WindowShape ShapeOf(const Said& said, WindowSize wanted);

}  // namespace wayland
