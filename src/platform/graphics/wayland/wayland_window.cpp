// The toplevel window: made, configured, closed by the user, and its buffer
// scale taken from the outputs it is on.
// Relies on: the compositor's first configure within a few seconds.
// Cannot: draw a title bar of its own where the compositor draws none (GNOME).
#include "platform/graphics/wayland/wayland_window.h"

#include <algorithm>

#include "platform/graphics/wayland/wayland_paint.h"

namespace wayland {

Window window;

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
    window.xdgSurface = xdg_wm_base_get_xdg_surface(connection.wmBase, window.surface);
    xdg_surface_add_listener(window.xdgSurface, &XdgSurfaceListener, nullptr);
    window.toplevel = xdg_surface_get_toplevel(window.xdgSurface);
    xdg_toplevel_add_listener(window.toplevel, &ToplevelListener, nullptr);
    xdg_toplevel_set_maximized(window.toplevel);
    wl_surface_commit(window.surface);
    int configured = DispatchUntil([] { return window.configured; }, ConfigureTimeoutMs);
    if (configured == 1)
        return true;
    if (configured < 0)
        whyNot = ConnectionLostReason();
    else
        whyNot = Joined("the Wayland compositor ", connection.name, " did not configure the window");
    DestroyWindow();
    return false;
}

DrawingArea MeasuredArea()
{
    DrawingArea area;
    area.maximised = true;
    area.width = window.offeredWidth;
    area.height = window.offeredHeight;
    if (area.width > 0 && area.height > 0)
        return area;
    area.width = FallbackWidth;
    area.height = FallbackHeight;
    for (auto& output : connection.outputs)
        if (output->modeWidth > 0 && output->modeHeight > 0) {
            int width = output->sideways ? output->modeHeight : output->modeWidth;
            int height = output->sideways ? output->modeWidth : output->modeHeight;
            area.width = width / output->scale;
            area.height = height / output->scale;
            break;
        }
    return area;
}

}  // namespace wayland
