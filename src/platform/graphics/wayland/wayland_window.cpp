// The toplevel window: made, configured, closed by the user, and its buffer
// scale taken from the outputs it is on, or its fractional scale from the
// compositor where it offers fractional scales and viewports.
// Relies on: the compositor's first configure within a few seconds.
// Cannot: draw a title bar of its own where the compositor draws none (GNOME);
// follow a fractional scale the compositor tells only once the window shows
// (the protocol does not promise one earlier): the drawing area is measured
// before, so such a window keeps the whole output scale.
#include "platform/graphics/wayland/wayland_window.h"

#include <algorithm>

#include "platform/graphics/wayland/fractional_scale.h"
#include "platform/graphics/wayland/wayland_paint.h"

namespace wayland {

Window window;
bool measuredFractional = false;

namespace {

// A compositor that has not configured a new window by then is not one to draw on.
constexpr int ConfigureTimeoutMs = 5000;
// The drawing area when neither the first configure nor an output tells one.
constexpr int FallbackWidth = 640;
constexpr int FallbackHeight = 480;

void OnEnter(void*, wl_surface*, wl_output* output)
{
    if (Output* known = FindOutput(output)) {
        known->entered = true;
        UpdateWindowScale();
    }
}

void OnLeave(void*, wl_surface*, wl_output* output)
{
    if (Output* known = FindOutput(output)) {
        known->entered = false;
        UpdateWindowScale();
    }
}

const wl_surface_listener SurfaceListener = {OnEnter, OnLeave};

void OnSurfaceConfigure(void*, xdg_surface*, std::uint32_t serial)
{
    window.configured = true;
    window.ackPending = true;
    window.ackSerial = serial;
}

// Takes effect at the next picture. A scale of 0 means nothing: the window keeps its own.
void OnPreferredScale(void*, wp_fractional_scale_v1*, std::uint32_t scale)
{
    if (scale == 0 || scale == window.preferredScale)
        return;
    window.preferredScale = scale;
    window.rescaled = true;
}

const wp_fractional_scale_v1_listener FractionalScaleListener = {OnPreferredScale};

const xdg_surface_listener XdgSurfaceListener = {OnSurfaceConfigure};

void OnToplevelConfigure(void*, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*)
{
    window.offeredWidth = width;
    window.offeredHeight = height;
}

// Takes the window off the screen at once; the program ends the usual way after its pause.
void Hide()
{
    wl_surface_attach(window.surface, nullptr, 0, 0);
    wl_surface_commit(window.surface);
    window.hidden = true;
}

void OnClose(void*, xdg_toplevel*)
{
    if (!window.hidden)
        Hide();
    ReportWindowEvent(WindowEvent::Closed);
}

void OnBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}

void OnCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener ToplevelListener = {OnToplevelConfigure, OnClose, OnBounds, OnCapabilities};

}  // namespace

// The window's pixels are shown at the largest scale among the outputs it is
// on, or among all of them before it is on any, so that none enlarges them.
void UpdateWindowScale()
{
    int largest = 0;
    bool onAny = std::any_of(connection.outputs.begin(), connection.outputs.end(),
                             [](const auto& output) { return output->entered; });
    for (auto& output : connection.outputs)
        if (output->entered || !onAny)
            largest = std::max(largest, output->scale);
    largest = std::max(largest, 1);
    if (largest != window.scale) {
        window.scale = largest;
        window.rescaled = true;
    }
}

void DestroyWindow()
{
    if (window.frame != nullptr)
        wl_callback_destroy(window.frame);
    buffers.DestroyAll();
    if (window.viewport != nullptr)
        wp_viewport_destroy(window.viewport);
    if (window.fractionalScale != nullptr)
        wp_fractional_scale_v1_destroy(window.fractionalScale);
    if (window.toplevel != nullptr)
        xdg_toplevel_destroy(window.toplevel);
    if (window.xdgSurface != nullptr)
        xdg_surface_destroy(window.xdgSurface);
    if (window.surface != nullptr)
        wl_surface_destroy(window.surface);
    window = Window();
    for (auto& output : connection.outputs)
        output->entered = false;
}

bool CreateWindow(Text& whyNot)
{
    window = Window();
    UpdateWindowScale();
    window.surface = wl_compositor_create_surface(connection.compositor);
    wl_surface_add_listener(window.surface, &SurfaceListener, nullptr);
    if (connection.fractionalScaleManager != nullptr && connection.viewporter != nullptr) {
        window.fractionalScale =
            wp_fractional_scale_manager_v1_get_fractional_scale(connection.fractionalScaleManager, window.surface);
        wp_fractional_scale_v1_add_listener(window.fractionalScale, &FractionalScaleListener, nullptr);
        window.viewport = wp_viewporter_get_viewport(connection.viewporter, window.surface);
    }
    window.xdgSurface = xdg_wm_base_get_xdg_surface(connection.wmBase, window.surface);
    xdg_surface_add_listener(window.xdgSurface, &XdgSurfaceListener, nullptr);
    window.toplevel = xdg_surface_get_toplevel(window.xdgSurface);
    xdg_toplevel_add_listener(window.toplevel, &ToplevelListener, nullptr);
    xdg_toplevel_set_maximized(window.toplevel);
    wl_surface_commit(window.surface);
    int configured = DispatchUntil([] { return window.configured; }, ConfigureTimeoutMs);
    // A preferred scale told with the first configure has come by the end of one more round trip.
    if (configured == 1 && window.fractionalScale != nullptr && window.preferredScale == 0 &&
        wl_display_roundtrip(connection.display) < 0)
        configured = -1;
    if (configured == 1)
        return true;
    if (configured < 0)
        whyNot = ConnectionLostReason();
    else
        whyNot = Joined("the Wayland compositor ", connection.name, " did not configure the window");
    DestroyWindow();
    return false;
}

double WindowDesktopScale()
{
    if (measuredFractional && window.preferredScale != 0)
        return static_cast<double>(window.preferredScale) / FractionalScaleDenominator;
    return window.scale;
}

ScreenRoom MeasuredRoom()
{
    ScreenRoom room;
    room.maximised = true;
    measuredFractional = window.viewport != nullptr && window.preferredScale != 0;
    room.desktopScale = WindowDesktopScale();
    if (window.offeredWidth > 0 && window.offeredHeight > 0) {
        if (measuredFractional) {
            room.width = PhysicalLength(window.offeredWidth, window.preferredScale);
            room.height = PhysicalLength(window.offeredHeight, window.preferredScale);
        } else {
            room.width = window.offeredWidth * window.scale;
            room.height = window.offeredHeight * window.scale;
        }
        return room;
    }
    room.width = FallbackWidth;
    room.height = FallbackHeight;
    for (auto& output : connection.outputs)
        if (output->modeWidth > 0 && output->modeHeight > 0) {
            // The mode is in physical pixels already.
            room.width = output->sideways ? output->modeHeight : output->modeWidth;
            room.height = output->sideways ? output->modeWidth : output->modeHeight;
            break;
        }
    return room;
}

}  // namespace wayland
