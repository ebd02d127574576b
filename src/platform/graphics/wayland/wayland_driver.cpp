// The Wayland window driver: a window thread of its own reads the connection
// to the compositor and serves the window; each flush paints a shared-memory
// buffer from the canvas and commits it; keys go to the keyboard. Its
// parts: the connection and outputs (wayland_display), the toplevel and its
// decorations (wayland_window), painting (wayland_paint), keys
// (wayland_keyboard); this file owns their state (one Link and one Painter)
// and hands it to them.
// Relies on: a compositor with xdg-shell, wl_compositor 4 or newer and wl_shm,
// whose XRGB8888 format every compositor takes; a little-endian machine, where
// the canvas's 0x00RRGGBB words are that format's bytes as they are; libdecor
// 0.1 for the title bar (server-side through xdg-decoration where offered,
// else drawn by its plugin).
// The window's geometry is the core's (window_geometry.h): the driver reports
// the output the window is on and the size each configure gives, and draws
// the drawing area the core decides in whole blocks of its block scale. Where
// the compositor offers wp_fractional_scale_manager_v1 and wp_viewporter, the
// buffers are the window's physical size at its preferred scale, whenever
// that scale is told, and shown at its logical size through the viewport.
// Cannot: read the keys of a second seat; stay sharp on an output of
// fractional scale without those protocols (the buffer is then at the
// output's whole scale and the compositor resamples it); show a title bar
// where libdecor loads no plugin and the compositor draws none.
//
// Threads: from platform start until openWindow starts the window thread, the
// program's thread alone uses the connection (prepare dispatches the first
// configure there). From then until closeWindow has joined the window thread:
// - the window thread alone reads and dispatches, through libdecor's own loop
//   (libdecor_get_fd, libdecor_dispatch), so every callback of libwayland,
//   libdecor and its plugin (configure, close, keys, buffer releases, the
//   decorations' own surfaces) runs on it, with the drawing lock held; in the
//   same hold it fits the window to what changed (FitWindow: the core's
//   geometry, libdecor's content size, the opaque region, the viewport) and
//   commits what is left to show;
// - the program's thread, in flush with the drawing lock held, commits a buffer
//   brought up to what was drawn and sends it (wl_display_flush), so that each
//   row is with the compositor before its line. It reaches only the surface
//   and the painter (CommitPicture), never libdecor nor the geometry, and
//   leaves a window still to be fitted to the window thread;
// - wl_display_flush is also called by the window thread without the lock:
//   libwayland makes sending thread-safe.
// So every Wayland and libdecor call other than sending is made with the
// drawing lock held, and the Link and Painter are guarded by it.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <cstdio>
#include <cstring>

#include "platform/graphics/driver.h"
#include "platform/graphics/wayland/wayland_display.h"
#include "platform/graphics/wayland/wayland_paint.h"
#include "platform/graphics/wayland/wayland_window.h"
#include "platform/graphics/window_thread.h"
#include "platform/runtime/os.h"

namespace {

using namespace wayland;

// The driver's state, handed to its parts. Used as the threads note above says.
Link link;
Painter painter;

// An eventfd made before the window thread starts, read by it: written by
// closeWindow, and by a flush whose sending the compositor holds up.
int wakeFile = -1;

// Without a compositor there is nothing left to show or to read keys from: one
// clear line, straight to the system (a checked line would first flush the
// drawing, whose lock the program's thread may hold), and exit code 1.
[[noreturn]] void ConnectionLost()
{
    const Connection& connection = link.connection;
    char reason[160];
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    if (wl_display_get_error(connection.display) == EPROTO) {
        std::uint32_t code = wl_display_get_protocol_error(connection.display, &interface, &id);
        std::snprintf(reason, sizeof reason, "the Wayland compositor ended the connection: error %u on %s", code,
                      interface != nullptr ? interface->name : "the display");
        Fatal(reason);
    }
    if (const int shortage = DescriptorShortage(connection.display)) {
        std::snprintf(reason, sizeof reason, "cannot pass a file over the connection to the Wayland compositor: %s",
                      std::strerror(shortage));
        Fatal(reason);
    }
    Fatal("the connection to the Wayland compositor was lost");
}

// A window that cannot get a buffer would freeze while the lines go on: like a
// lost compositor, one line straight to the system and exit code 1.
[[noreturn]] void PaintFailed(int error)
{
    char reason[160];
    std::snprintf(reason, sizeof reason, "cannot make a buffer for the Wayland window: %s", std::strerror(error));
    Fatal(reason);
}

// Window thread, drawing lock held: fits the window to what changed (the
// only place that does), then commits what is left to show.
void FitAndCommit()
{
    Window& window = link.window;
    if (window.hidden || !window.configured)
        return;
    if (window.refit)
        ShapeBuffers(painter, FitWindow(link));
    int error = 0;
    if (!CommitPicture(window.surface, painter, window.configurePending, false, error))
        PaintFailed(error);
}

// Window thread: under the drawing lock, lets libdecor read and dispatch the
// connection as it documents for a program with a loop of its own (its plugin
// may have more to serve than our connection: the GTK one runs GTK's), so
// every callback runs here; then fits and commits. False when the connection broke.
bool DispatchLocked()
{
    std::lock_guard<std::mutex> lock(DrawingLock());
    if (libdecor_dispatch(link.decorations, 0) < 0)
        return false;
    FitAndCommit();
    return true;
}

// Sleeps until the compositor sends something or the program asks the thread
// to end. libdecor reads the socket; sending goes without the drawing lock,
// which libwayland allows from any thread.
void RunWindow()
{
    wl_display* display = link.connection.display;
    pollfd watched[2] = {{libdecor_get_fd(link.decorations), POLLIN, 0}, {wakeFile, POLLIN, 0}};
    while (!WindowThreadAskedToEnd()) {
        if (!DispatchLocked())
            return;
        bool sendLater = false;
        if (wl_display_flush(display) < 0) {
            if (errno != EAGAIN)
                return;
            sendLater = true;
        }
        watched[0].events = static_cast<short>(POLLIN | (sendLater ? POLLOUT : 0));
        if (poll(watched, 2, -1) < 0)
            continue;
        if (watched[1].revents & POLLIN) {
            std::uint64_t wakes;
            while (read(wakeFile, &wakes, sizeof wakes) < 0 && errno == EINTR) {
            }
        }
    }
}

// Window thread: the first buffer, so that the window shows; InitGraph
// returns once it is committed.
bool MakeWindow(Reason& whyNot)
{
    int error = 0;
    bool painted;
    {
        std::lock_guard<std::mutex> lock(DrawingLock());
        Window& window = link.window;
        ShapeBuffers(painter, FitWindow(link));
        painted = CommitPicture(window.surface, painter, window.configurePending, false, error);
    }
    if (!painted) {
        whyNot = "cannot make a shared-memory buffer: ";
        whyNot.Append(std::strerror(error));
        return false;
    }
    if (wl_display_flush(link.connection.display) < 0 && errno != EAGAIN) {
        whyNot = ConnectionLostReason(link.connection);
        return false;
    }
    ReportWindowShown();
    return true;
}

void ServeWindow()
{
    RunWindow();
    if (!WindowThreadAskedToEnd())
        ConnectionLost();
    ForgetPainting(painter);
    DestroyWindow(link);
    wl_display_flush(link.connection.display);
}

// --- the driver table ---

bool Prepare(ScreenRoom& room, Reason& whyNot)
{
    if (!ConnectLink(link, whyNot))
        return false;
    if (!CreateWindow(link, whyNot)) {
        DisconnectLink(link);
        return false;
    }
    room = MonitorOf(link.said);
    return true;
}

void CloseConnection()
{
    ForgetPainting(painter);
    DestroyWindow(link);
    DisconnectLink(link);
    if (wakeFile >= 0)
        close(wakeFile);
    wakeFile = -1;
}

// After a CloseGraph the connection is gone; a new InitGraph makes a new one,
// with the drawing area measured at start.
void Wake()
{
    const std::uint64_t one = 1;
    while (write(wakeFile, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool OpenWindow(const WindowDescription& description, Reason& whyNot)
{
    Window& window = link.window;
    if (link.connection.display == nullptr && !ConnectLink(link, whyNot))
        return false;
    if (window.surface == nullptr && !CreateWindow(link, whyNot)) {
        DisconnectLink(link);
        return false;
    }
    // Before the first buffer, which is when the compositor applies its rules for the app id.
    NameWindow(link, description.title, description.appId);
    wakeFile = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFile < 0) {
        whyNot = "cannot make an eventfd for the window thread: ";
        whyNot.Append(std::strerror(errno));
        CloseConnection();
        return false;
    }
    painter.buffers.Use(link.connection.shm);
    ForgetDrawn(painter);
    if (!StartWindowThread({MakeWindow, ServeWindow, Wake}, whyNot)) {
        CloseConnection();
        return false;
    }
    SayWhereUndecorated(link);
    return true;
}

// Drawing lock held.
void Show(const DrawnShape& shape)
{
    NoteDrawn(painter, shape);
}

// Drawing lock held: what was drawn is committed and on its way to the
// compositor before the line that follows is written. A compositor that reads
// nothing for this long is stuck: the window thread sends the rest when it can.
constexpr int SendTimeoutMs = 500;

void Flush()
{
    // A window still to be fitted is the window thread's to commit, in the
    // same hold of the lock as the dispatch that asked for it.
    Window& window = link.window;
    int error = 0;
    if (!window.hidden && window.configured && !window.refit &&
        !CommitPicture(window.surface, painter, window.configurePending, true, error))
        PaintFailed(error);
    wl_display* display = link.connection.display;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SendTimeoutMs);
    while (wl_display_flush(display) < 0 && errno == EAGAIN) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            Wake();
            return;
        }
        pollfd writable{wl_display_get_fd(display), POLLOUT, 0};
        poll(&writable, 1, static_cast<int>(left.count()));
    }
    // Any other failure breaks the connection: the window thread finds it and says so.
}

void CloseWindow()
{
    StopWindowThread();
    CloseConnection();
}

}  // namespace

extern const WindowDriver WaylandDriver{Prepare, OpenWindow, Show, Flush, CloseWindow};
