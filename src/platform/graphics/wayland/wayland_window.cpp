// The toplevel window through libdecor: made, configured, closed by the user
// (the compositor's close request or the close button of the decorations),
// its buffer scale taken from the outputs it is on, or its fractional scale
// from the compositor where it offers fractional scales and viewports.
// Relies on: the compositor's first configure within a few seconds; libdecor
// 0.1, which asks for server-side decorations through xdg-decoration where the
// compositor offers it and else has its plugin draw them in subsurfaces of
// the window's surface.
// Cannot: draw a title bar where libdecor finds no plugin and the compositor
// draws none; tell the work area of an output (Wayland has none to tell: a
// maximised window's configure brings it).
#include "platform/graphics/wayland/wayland_window.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/wayland/fractional_scale.h"
#include "platform/graphics/wayland/window_lengths.h"
#include "platform/runtime/os.h"

namespace wayland {

namespace {

// A compositor that has not configured a new window by then is not one to draw on.
constexpr int ConfigureTimeoutMs = 5000;
// The drawing area when neither the first configure nor an output tells one.
constexpr int FallbackWidth = 640;
constexpr int FallbackHeight = 480;

// The window's pixels are shown at the largest scale among the outputs it is
// on, or among all of them before it is on any, so that none enlarges them.
// Any change of the outputs may change the window's monitor: it is fitted anew.
void UpdateWindowScale(Link& link)
{
    const auto& outputs = link.connection.outputs;
    int largest = 0;
    bool onAny = std::any_of(outputs.begin(), outputs.end(), [](const auto& output) { return output->entered; });
    for (auto& output : outputs)
        if (output->entered || !onAny)
            largest = std::max(largest, output->scale);
    link.window.outputScale = std::max(largest, 1);
    link.window.refit = true;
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

// Newer libwayland headers add events that a wl_surface bound at version 4
// never receives; the rest of the table stays empty rather than unnamed.
wl_surface_listener MakeSurfaceListener()
{
    wl_surface_listener listener{};
    listener.enter = OnEnter;
    listener.leave = OnLeave;
    return listener;
}

const wl_surface_listener SurfaceListener = MakeSurfaceListener();

// Takes effect at the next picture. A scale of 0 means nothing: the window keeps its own.
void OnPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t told)
{
    Window& window = static_cast<Link*>(data)->window;
    const std::uint32_t scale = BoundedFractionalScale(told);
    if (scale == 0 || scale == window.preferredScale)
        return;
    window.preferredScale = scale;
    window.refit = true;
}

const wp_fractional_scale_v1_listener FractionalScaleListener = {OnPreferredScale};

// libdecor reports a compositor it cannot work with, or a configuration it
// cannot apply, when nothing can be drawn any more: like a lost compositor,
// one line straight to the system and exit code 1.
void OnDecorationsError(libdecor*, libdecor_error, const char* message)
{
    char reason[512];
    std::snprintf(reason, sizeof reason, "the Wayland window's decorations failed: %s",
                  message != nullptr ? message : "no reason given");
    Fatal(reason);
}

// libdecor's tables have reserved members after ours, zero here.
libdecor_interface DecorationsInterface = [] {
    libdecor_interface made{};
    made.error = OnDecorationsError;
    return made;
}();

void CommitGeometry(Link& link, libdecor_configuration* configuration, int width, int height)
{
    libdecor_state* state = libdecor_state_new(width, height);
    libdecor_frame_commit(link.window.frame, state, configuration);
    libdecor_state_free(state);
    link.window.geometryWidth = width;
    link.window.geometryHeight = height;
}

void OnConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data)
{
    Link& link = *static_cast<Link*>(data);
    Window& window = link.window;
    int width = 0;
    int height = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height) || width <= 0 ||
        height <= 0)
        width = height = 0;
    window.offeredWidth = width;
    window.offeredHeight = height;
    // Acknowledged now with the size the next picture will have as far as it is
    // known; fitting the window tells libdecor where it differs.
    if (width == 0) {
        width = window.width > 0 ? window.width : FallbackWidth;
        height = window.height > 0 ? window.height : FallbackHeight;
    }
    CommitGeometry(link, configuration, width, height);
    // libdecor 0.1.1's plugin counts its title bar into the content's size
    // only once a state was committed: asked again, it tells the content's
    // true size, which a maximised window must keep exactly.
    int contentWidth = 0;
    int contentHeight = 0;
    if (window.offeredWidth > 0 &&
        libdecor_configuration_get_content_size(configuration, frame, &contentWidth, &contentHeight) &&
        contentWidth > 0 && contentHeight > 0 && (contentWidth != width || contentHeight != height)) {
        window.offeredWidth = contentWidth;
        window.offeredHeight = contentHeight;
        CommitGeometry(link, nullptr, contentWidth, contentHeight);
    }
    window.configured = true;
    window.configurePending = true;
    window.refit = true;
}

// Takes the window off the screen at once; the program ends the usual way after its pause.
void Hide(Window& window)
{
    wl_surface_attach(window.surface, nullptr, 0, 0);
    wl_surface_commit(window.surface);
    window.hidden = true;
}

void OnClose(libdecor_frame*, void* data)
{
    Window& window = static_cast<Link*>(data)->window;
    if (!window.hidden)
        Hide(window);
    ReportWindowEvent(WindowEvent::Closed);
}

// The decorations' subsurfaces are synchronised: they show with the window's next commit.
void OnCommitAsked(libdecor_frame*, void* data)
{
    Window& window = static_cast<Link*>(data)->window;
    if (!window.hidden)
        wl_surface_commit(window.surface);
}

void OnDismissPopup(libdecor_frame*, const char*, void*) {}

libdecor_frame_interface FrameInterface = [] {
    libdecor_frame_interface made{};
    made.configure = OnConfigure;
    made.close = OnClose;
    made.commit = OnCommitAsked;
    made.dismiss_popup = OnDismissPopup;
    return made;
}();

// libdecor says what went wrong in loading its plugins on the C library's
// standard error, in lines of its own. They are caught in memory, however
// many (a stream that grows: a fixed buffer could lose the one line that
// matters behind failures of other plugins); where no plugin could be loaded
// at all, the link notes it, to be said once the window shows (a window that
// fails has a better reason to give).
libdecor* StartDecorations(Link& link)
{
    wl_display* display = link.connection.display;
    char* said = nullptr;
    std::size_t saidLength = 0;
    FILE* caught = open_memstream(&said, &saidLength);
    FILE* standardError = stderr;
    if (caught != nullptr)
        stderr = caught;
    libdecor* decorations = libdecor_new(display, &DecorationsInterface);
    if (caught != nullptr) {
        stderr = standardError;
        std::fclose(caught);
    }
    link.noDecorationPlugin = said != nullptr && std::strstr(said, "No plugins found") != nullptr;
    std::free(said);
    return decorations;
}

}  // namespace

bool DrawnAtPhysicalSize(const Link& link)
{
    return link.window.viewport != nullptr && link.window.preferredScale != 0;
}

std::uint32_t WindowScale120(const Link& link)
{
    if (DrawnAtPhysicalSize(link))
        return link.window.preferredScale;
    return static_cast<std::uint32_t>(link.window.outputScale) * FractionalScaleDenominator;
}

bool ConnectLink(Link& link, Reason& whyNot)
{
    if (!Connect(link.connection, {OnOutputsChanged, &link}, whyNot))
        return false;
    link.decorations = StartDecorations(link);
    // libdecor ends its start with a round trip of its own: a window decorated
    // before that has no toplevel yet.
    if (link.decorations == nullptr)
        whyNot = Joined("cannot start libdecor on the Wayland compositor ", link.connection.name);
    else if (wl_display_roundtrip(link.connection.display) < 0)
        whyNot = ConnectionLostReason(link.connection);
    else
        return true;
    DisconnectLink(link);
    return false;
}

void DisconnectLink(Link& link)
{
    if (link.decorations != nullptr)
        libdecor_unref(link.decorations);
    link.decorations = nullptr;
    Disconnect(link.connection);
}

void DestroyWindow(Link& link)
{
    Window& window = link.window;
    if (window.frame != nullptr)
        libdecor_frame_unref(window.frame);
    if (window.viewport != nullptr)
        wp_viewport_destroy(window.viewport);
    if (window.fractionalScale != nullptr)
        wp_fractional_scale_v1_destroy(window.fractionalScale);
    if (window.surface != nullptr)
        wl_surface_destroy(window.surface);
    window = Window();
    for (auto& output : link.connection.outputs)
        output->entered = false;
}

bool CreateWindow(Link& link, Reason& whyNot)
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
    window.frame = libdecor_decorate(link.decorations, window.surface, &FrameInterface, &link);
    if (window.frame == nullptr) {
        whyNot = Joined("libdecor cannot decorate a window on the Wayland compositor ", connection.name);
        DestroyWindow(link);
        return false;
    }
    libdecor_frame_set_maximized(window.frame);
    libdecor_frame_map(window.frame);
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

void SayWhereUndecorated(const Link& link)
{
    if (!link.noDecorationPlugin)
        return;
    const char said[] =
        "libdecor found no plugin: where the Wayland compositor draws no title bar, the window has none\r\n";
    const OsPiece line[] = {{MessagePrefix, sizeof MessagePrefix - 1}, {said, sizeof said - 1}};
    OsWritePieces(Stream::ErrorOutput, line, 2);
}

void NameWindow(Link& link, const char* title, const char* appId)
{
    libdecor_frame_set_title(link.window.frame, title);
    libdecor_frame_set_app_id(link.window.frame, appId);
}

ScreenRoom MonitorOf(const Link& link)
{
    const Output* on = nullptr;
    for (const auto& output : link.connection.outputs) {
        if (output->modeWidth <= 0 || output->modeHeight <= 0)
            continue;
        // Of the outputs it is on, the one whose scale it is drawn at.
        if (on == nullptr || (output->entered && (!on->entered || output->scale > on->scale)))
            on = output.get();
    }
    ScreenRoom monitor;
    monitor.maximised = true;
    monitor.desktopScale = static_cast<double>(WindowScale120(link)) / FractionalScaleDenominator;
    if (on != nullptr) {
        // A mode is in physical pixels already; Wayland tells no work area,
        // which the maximised window's configure brings instead.
        monitor.width = BoundedRoomLength(on->sideways ? on->modeHeight : on->modeWidth, 1, 0);
        monitor.height = BoundedRoomLength(on->sideways ? on->modeWidth : on->modeHeight, 1, 0);
    } else {
        monitor.width = FallbackWidth;
        monitor.height = FallbackHeight;
    }
    monitor.screenWidth = monitor.width;
    monitor.screenHeight = monitor.height;
    return monitor;
}

BufferShape FitWindow(Link& link)
{
    Window& window = link.window;
    window.refit = false;
    const std::uint32_t scale120 = WindowScale120(link);
    const ScreenRoom monitor = MonitorOf(link);
    const WindowGeometry* geometry = &CurrentGeometry();
    const ScreenRoom& known = geometry->monitor;
    if (known.width != monitor.width || known.height != monitor.height || known.desktopScale != monitor.desktopScale)
        geometry = &ReportMonitor(monitor);
    // A configure's size is answered exactly, as the compositor checks it for
    // a maximised or fullscreen window; else the window takes what the core
    // wants, in the logical pixels that hold it.
    const int width = BoundedLogicalLength(
        window.offeredWidth > 0 ? window.offeredWidth : LogicalLength(geometry->wanted.width, scale120), MaxBufferSide,
        scale120);
    const int height = BoundedLogicalLength(
        window.offeredHeight > 0 ? window.offeredHeight : LogicalLength(geometry->wanted.height, scale120),
        MaxBufferSide, scale120);
    const WindowSize physical{PhysicalLength(width, scale120), PhysicalLength(height, scale120)};
    if (geometry->given.width != physical.width || geometry->given.height != physical.height)
        geometry = &ReportWindowSize(physical);
    if (width != window.width || height != window.height || scale120 != window.scale120) {
        window.width = width;
        window.height = height;
        window.scale120 = scale120;
        // At a fractional scale the buffer is the physical size at buffer
        // scale 1, shown at the logical size through the viewport; else it is
        // the logical size times the output's scale.
        if (DrawnAtPhysicalSize(link)) {
            wl_surface_set_buffer_scale(window.surface, 1);
            wp_viewport_set_destination(window.viewport, width, height);
        } else {
            wl_surface_set_buffer_scale(window.surface, window.outputScale);
        }
        if (width != window.geometryWidth || height != window.geometryHeight)
            CommitGeometry(link, nullptr, width, height);
        // All of it is opaque, whatever a buffer's unused bytes hold.
        wl_region* opaque = wl_compositor_create_region(link.connection.compositor);
        wl_region_add(opaque, 0, 0, width, height);
        wl_surface_set_opaque_region(window.surface, opaque);
        wl_region_destroy(opaque);
    }
    return {physical.width, physical.height, geometry->area.scale};
}

}  // namespace wayland
