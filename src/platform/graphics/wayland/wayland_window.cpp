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
#include "platform/graphics/wayland/window_lengths.h"

namespace wayland {

namespace {

// A compositor that has not configured a new window by then is not one to draw on.
constexpr int ConfigureTimeoutMs = 5000;
// The drawing area when neither the first configure nor an output tells one.
constexpr int FallbackWidth = 640;
constexpr int FallbackHeight = 480;

// The window's pixels are shown at the largest scale among the outputs it is
// on, or among all of them before it is on any, so that none enlarges them.
void UpdateWindowScale(Link& link)
{
    const auto& outputs = link.connection.outputs;
    int largest = 0;
    bool onAny = std::any_of(outputs.begin(), outputs.end(), [](const auto& output) { return output->entered; });
    for (auto& output : outputs)
        if (output->entered || !onAny)
            largest = std::max(largest, output->scale);
    largest = std::max(largest, 1);
    if (largest != link.window.scale) {
        link.window.scale = largest;
        link.window.rescaled = true;
    }
}

void OnOutputsChanged(void* data)
{
    UpdateWindowScale(*static_cast<Link*>(data));
}

void OnEnter(void* data, wl_surface*, wl_output* output)
{
    Link& link = *static_cast<Link*>(data);
    if (Output* known = FindOutput(link.connection, output)) {
        known->entered = true;
        UpdateWindowScale(link);
    }
}

void OnLeave(void* data, wl_surface*, wl_output* output)
{
    Link& link = *static_cast<Link*>(data);
    if (Output* known = FindOutput(link.connection, output)) {
        known->entered = false;
        UpdateWindowScale(link);
    }
}

const wl_surface_listener SurfaceListener = {OnEnter, OnLeave};

void OnSurfaceConfigure(void* data, xdg_surface*, std::uint32_t serial)
{
    Window& window = static_cast<Link*>(data)->window;
    window.configured = true;
    window.ackPending = true;
    window.ackSerial = serial;
}

// Takes effect at the next picture. A scale of 0 means nothing: the window keeps its own.
void OnPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t told)
{
    Window& window = static_cast<Link*>(data)->window;
    const std::uint32_t scale = BoundedFractionalScale(told);
    if (scale == 0 || scale == window.preferredScale)
        return;
    window.preferredScale = scale;
    window.rescaled = true;
}

const wp_fractional_scale_v1_listener FractionalScaleListener = {OnPreferredScale};

const xdg_surface_listener XdgSurfaceListener = {OnSurfaceConfigure};

void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*)
{
    Window& window = static_cast<Link*>(data)->window;
    window.offeredWidth = width;
    window.offeredHeight = height;
}

// Takes the window off the screen at once; the program ends the usual way after its pause.
void Hide(Window& window)
{
    wl_surface_attach(window.surface, nullptr, 0, 0);
    wl_surface_commit(window.surface);
    window.hidden = true;
}

void OnClose(void* data, xdg_toplevel*)
{
    Window& window = static_cast<Link*>(data)->window;
    if (!window.hidden)
        Hide(window);
    ReportWindowEvent(WindowEvent::Closed);
}

void OnBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}

void OnCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener ToplevelListener = {OnToplevelConfigure, OnClose, OnBounds, OnCapabilities};

}  // namespace

bool DrawnAtPhysicalSize(const Link& link)
{
    return link.measuredFractional && link.window.viewport != nullptr && link.window.preferredScale != 0;
}

std::uint32_t WindowScale120(const Link& link)
{
    if (DrawnAtPhysicalSize(link))
        return link.window.preferredScale;
    return static_cast<std::uint32_t>(link.window.scale) * FractionalScaleDenominator;
}

bool ConnectLink(Link& link, Text& whyNot)
{
    return Connect(link.connection, {OnOutputsChanged, &link}, whyNot);
}

void DestroyWindow(Link& link)
{
    Window& window = link.window;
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
    for (auto& output : link.connection.outputs)
        output->entered = false;
}

bool CreateWindow(Link& link, Text& whyNot)
{
    Window& window = link.window;
    Connection& connection = link.connection;
    window = Window();
    UpdateWindowScale(link);
    window.surface = wl_compositor_create_surface(connection.compositor);
    wl_surface_add_listener(window.surface, &SurfaceListener, &link);
    if (connection.fractionalScaleManager != nullptr && connection.viewporter != nullptr) {
        window.fractionalScale =
            wp_fractional_scale_manager_v1_get_fractional_scale(connection.fractionalScaleManager, window.surface);
        wp_fractional_scale_v1_add_listener(window.fractionalScale, &FractionalScaleListener, &link);
        window.viewport = wp_viewporter_get_viewport(connection.viewporter, window.surface);
    }
    window.xdgSurface = xdg_wm_base_get_xdg_surface(connection.wmBase, window.surface);
    xdg_surface_add_listener(window.xdgSurface, &XdgSurfaceListener, &link);
    window.toplevel = xdg_surface_get_toplevel(window.xdgSurface);
    xdg_toplevel_add_listener(window.toplevel, &ToplevelListener, &link);
    xdg_toplevel_set_maximized(window.toplevel);
    wl_surface_commit(window.surface);
    int configured = DispatchUntil(connection.display, [&window] { return window.configured; }, ConfigureTimeoutMs);
    // A preferred scale told with the first configure has come by the end of one more round trip.
    if (configured == 1 && window.fractionalScale != nullptr && window.preferredScale == 0 &&
        wl_display_roundtrip(connection.display) < 0)
        configured = -1;
    if (configured == 1)
        return true;
    if (configured < 0)
        whyNot = ConnectionLostReason(connection);
    else
        whyNot = Joined("the Wayland compositor ", connection.name, " did not configure the window");
    DestroyWindow(link);
    return false;
}

double WindowDesktopScale(const Link& link)
{
    return static_cast<double>(WindowScale120(link)) / FractionalScaleDenominator;
}

ScreenRoom MeasuredRoom(Link& link)
{
    const Window& window = link.window;
    ScreenRoom room;
    room.maximised = true;
    // Decided here once: from now on DrawnAtPhysicalSize answers.
    link.measuredFractional = window.viewport != nullptr && window.preferredScale != 0;
    room.desktopScale = WindowDesktopScale(link);
    // The screen, in physical pixels, where an output tells its mode: the mode is in those already.
    int screenWidth = 0;
    int screenHeight = 0;
    for (auto& output : link.connection.outputs)
        if (output->modeWidth > 0 && output->modeHeight > 0) {
            screenWidth = output->sideways ? output->modeHeight : output->modeWidth;
            screenHeight = output->sideways ? output->modeWidth : output->modeHeight;
            break;
        }
    if (window.offeredWidth > 0 && window.offeredHeight > 0) {
        if (link.measuredFractional) {
            room.width = BoundedRoomLength(PhysicalLength(window.offeredWidth, window.preferredScale), 1, screenWidth);
            room.height =
                BoundedRoomLength(PhysicalLength(window.offeredHeight, window.preferredScale), 1, screenHeight);
        } else {
            room.width = BoundedRoomLength(window.offeredWidth, window.scale, screenWidth);
            room.height = BoundedRoomLength(window.offeredHeight, window.scale, screenHeight);
        }
    } else if (screenWidth > 0) {
        room.width = BoundedRoomLength(screenWidth, 1, 0);
        room.height = BoundedRoomLength(screenHeight, 1, 0);
    } else {
        room.width = FallbackWidth;
        room.height = FallbackHeight;
    }
    link.roomWidth = room.width;
    link.roomHeight = room.height;
    return room;
}

}  // namespace wayland
