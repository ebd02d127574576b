// The toplevel window through libdecor: made, configured, closed by the user
// (the compositor's close request or the close button of the decorations),
// shaped by the rule of window_shape.h from what its listeners record.
// Relies on: the compositor's first configure within a few seconds; libdecor
// 0.1, which asks for server-side decorations through xdg-decoration where the
// compositor offers it and else has its plugin draw them in subsurfaces of
// the window's surface.
// Cannot: draw a title bar where libdecor finds no plugin and the compositor
// draws none; tell the work area of an output (Wayland has none to tell: a
// maximised window's configure brings it); hear xdg_toplevel.configure_bounds
// (libdecor binds xdg_wm_base at version 2 and passes no bounds on).
#include "platform/graphics/wayland/wayland_window.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/wayland/library_aborts.h"
#include "platform/runtime/os.h"

namespace wayland {

namespace {

// A compositor that has not configured a new window by then is not one to draw on.
constexpr int ConfigureTimeoutMs = 5000;

// Any change of the outputs may change the window's monitor or scale: it is fitted anew.
void OnOutputsChanged(void* data)
{
    static_cast<Link*>(data)->window.refit = true;
}

void OnEnter(void* data, wl_surface*, wl_output* output)
{
    Link& link = *static_cast<Link*>(data);
    if (Output* known = FindOutput(link.connection, output)) {
        SurfaceEntered(link.said, known->name, true);
        link.window.refit = true;
    }
}

void OnLeave(void* data, wl_surface*, wl_output* output)
{
    Link& link = *static_cast<Link*>(data);
    if (Output* known = FindOutput(link.connection, output)) {
        SurfaceEntered(link.said, known->name, false);
        link.window.refit = true;
    }
}

#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
void OnPreferredBufferScale(void* data, wl_surface*, std::int32_t factor)
{
    Link& link = *static_cast<Link*>(data);
    PreferredBufferScaleTold(link.said, factor);
    link.window.refit = true;
}

// The picture is never turned: the compositor turns it.
void OnPreferredBufferTransform(void*, wl_surface*, std::uint32_t) {}
#endif

// Libwayland headers newer than the program's may add events that the
// version bound never receives; the rest of the table stays empty rather than unnamed.
wl_surface_listener MakeSurfaceListener()
{
    wl_surface_listener listener{};
    listener.enter = OnEnter;
    listener.leave = OnLeave;
#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
    listener.preferred_buffer_scale = OnPreferredBufferScale;
    listener.preferred_buffer_transform = OnPreferredBufferTransform;
#endif
    return listener;
}

const wl_surface_listener SurfaceListener = MakeSurfaceListener();

// Takes effect at the next picture.
void OnPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t told)
{
    Link& link = *static_cast<Link*>(data);
    PreferredScaleTold(link.said, told);
    link.window.refit = true;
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

ConfigureSaid ConfigureOf(libdecor_frame* frame, libdecor_configuration* configuration)
{
    ConfigureSaid told;
    int width = 0;
    int height = 0;
    if (libdecor_configuration_get_content_size(configuration, frame, &width, &height)) {
        told.width = width;
        told.height = height;
    }
    libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
    if (libdecor_configuration_get_window_state(configuration, &state)) {
        told.maximized = (state & LIBDECOR_WINDOW_STATE_MAXIMIZED) != 0;
        told.fullscreen = (state & LIBDECOR_WINDOW_STATE_FULLSCREEN) != 0;
        told.tiled = (state & (LIBDECOR_WINDOW_STATE_TILED_LEFT | LIBDECOR_WINDOW_STATE_TILED_RIGHT |
                               LIBDECOR_WINDOW_STATE_TILED_TOP | LIBDECOR_WINDOW_STATE_TILED_BOTTOM)) != 0;
    }
    return told;
}

// What libdecor's plugin draws above and left of the content.
void MeasureDecorations(Link& link)
{
    int left = 0;
    int top = 0;
    libdecor_frame_translate_coordinate(link.window.frame, 0, 0, &left, &top);
    DecorationsMeasured(link.said, left, top);
}

void OnConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data)
{
    Link& link = *static_cast<Link*>(data);
    Window& window = link.window;
    // libdecor acknowledges in its commit: a hidden window commits nothing,
    // since the configure came before the compositor saw it unmapped and its
    // serial is void now (sway ends the connection over it).
    if (window.hidden)
        return;
    Configured(link.said, ConfigureOf(frame, configuration));
    // Acknowledged now with the size the next picture will have as far as it is
    // known; fitting the window tells libdecor where it differs.
    const WindowShape shape = ShapeOf(link.said, CurrentGeometry().wanted);
    CommitGeometry(link, configuration, shape.width, shape.height);
    // libdecor 0.1.1's plugin counts its title bar into the content's size
    // only once a state was committed: asked again, it tells the content's
    // true size, which a maximised window must keep exactly.
    Configured(link.said, ConfigureOf(frame, configuration));
    MeasureDecorations(link);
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

bool ConnectLink(Link& link, Reason& whyNot)
{
    if (!Connect(link.connection, {OnOutputsChanged, &link}, link.said, whyNot))
        return false;
    link.decorations = StartDecorations(link);
    // libdecor ends its start with a round trip of its own: a window decorated
    // before that has no toplevel yet.
    if (link.decorations == nullptr)
        whyNot = Joined("cannot start libdecor on the Wayland compositor ", link.connection.name);
    else if (wl_display_roundtrip(link.connection.display) < 0)
        whyNot = ConnectionLostReason(link.connection);
    else {
        // The plugin libdecor loaded may have brought GLib in.
        CatchLibraryAborts();
        return true;
    }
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
    ForgetWindow(link.said);
}

bool CreateWindow(Link& link, Reason& whyNot)
{
    Window& window = link.window;
    Connection& connection = link.connection;
    window = Window();
    ForgetWindow(link.said);
    window.surface = wl_compositor_create_surface(connection.compositor);
    wl_surface_add_listener(window.surface, &SurfaceListener, &link);
    if (connection.fractionalScaleManager != nullptr && connection.viewporter != nullptr) {
        window.fractionalScale =
            wp_fractional_scale_manager_v1_get_fractional_scale(connection.fractionalScaleManager, window.surface);
        wp_fractional_scale_v1_add_listener(window.fractionalScale, &FractionalScaleListener, &link);
        window.viewport = wp_viewporter_get_viewport(connection.viewporter, window.surface);
        link.said.fractionalOffered = true;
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
    if (configured == 1 && window.fractionalScale != nullptr && link.said.preferredScale == 0 &&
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

BufferShape FitWindow(Link& link)
{
    Window& window = link.window;
    window.refit = false;
    const ScreenRoom monitor = MonitorOf(link.said);
    const WindowGeometry* geometry = &CurrentGeometry();
    const ScreenRoom& known = geometry->monitor;
    if (known.width != monitor.width || known.height != monitor.height || known.desktopScale != monitor.desktopScale)
        geometry = &ReportMonitor(monitor);
    const WindowShape shape = ShapeOf(link.said, geometry->wanted);
    if (geometry->given.width != shape.physical.width || geometry->given.height != shape.physical.height)
        geometry = &ReportWindowSize(shape.physical);
    if (!(shape == window.shown)) {
        if (shape.viewport) {
            wl_surface_set_buffer_scale(window.surface, 1);
            wp_viewport_set_destination(window.viewport, shape.width, shape.height);
        } else {
            if (window.shown.viewport)
                wp_viewport_set_destination(window.viewport, -1, -1);
            wl_surface_set_buffer_scale(window.surface, shape.bufferScale);
        }
        // All of it is opaque, whatever a buffer's unused bytes hold.
        wl_region* opaque = wl_compositor_create_region(link.connection.compositor);
        wl_region_add(opaque, 0, 0, shape.width, shape.height);
        wl_surface_set_opaque_region(window.surface, opaque);
        wl_region_destroy(opaque);
        window.shown = shape;
    }
    // A configure may have told libdecor another size meanwhile.
    if (shape.width != window.geometryWidth || shape.height != window.geometryHeight)
        CommitGeometry(link, nullptr, shape.width, shape.height);
    return {shape.physical.width, shape.physical.height, geometry->area.scale};
}

}  // namespace wayland
