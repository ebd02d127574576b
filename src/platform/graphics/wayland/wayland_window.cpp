// The Wayland window driver: a window thread of its own owns the connection to
// the compositor and the window, paints shared-memory buffers from the canvas
// at the compositor's pace, and hands the window's keys to the keyboard.
// Relies on: a compositor with xdg-shell, wl_compositor 4 or newer and wl_shm,
// whose XRGB8888 format every compositor takes; a little-endian machine, where
// the canvas's 0x00RRGGBB words are that format's bytes as they are.
// Cannot: follow a change of output size after start; read the keys of a second
// seat; show more than the drawing area (a larger window shows black beside the
// picture, a smaller one cuts it); stay sharp on an output of fractional scale,
// where the compositor shrinks the buffer of the next whole scale; draw a title
// bar of its own where the compositor draws none (GNOME).
//
// Threads: from platform start until openWindow starts the window thread, the
// program's thread alone uses the connection; from then until closeWindow has
// joined the window thread, the window thread alone makes Wayland calls. The
// program's thread only notes what it drew (show) and wakes the window thread
// (flush); the window thread copies those pixels from the canvas into a buffer
// under the drawing lock and commits it once the compositor asked for a frame.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/graphics/driver.h"
#include "platform/graphics/wayland/shm_buffers.h"
#include "platform/graphics/wayland/wayland_keyboard.h"
#include "platform/runtime/os.h"
#include "xdg-shell-client-protocol.h"

namespace {

const char WindowTitle[] = "Graph window application";
const char AppId[] = "binclock";
// A compositor that has not configured a new window by then is not one to draw on.
constexpr int ConfigureTimeoutMs = 5000;
// The drawing area when neither the first configure nor an output tells one.
constexpr int FallbackWidth = 640;
constexpr int FallbackHeight = 480;

struct Output {
    wl_output* output = nullptr;
    std::uint32_t name = 0;  // of its global
    int scale = 1;
    int modeWidth = 0;  // current mode, in output pixels
    int modeHeight = 0;
    bool sideways = false;  // turned a quarter: the mode's width stands upright
    bool entered = false;   // the window's surface is on it
};

// Owned by whichever thread owns the connection (see the top of the file).
struct Connection {
    Text name;  // WAYLAND_DISPLAY, for messages
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    bool seatWatched = false;
    std::vector<std::unique_ptr<Output>> outputs;
};

// Owned like the connection.
struct Window {
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    bool configured = false;  // the first configure came: buffers may be attached
    bool ackPending = false;
    std::uint32_t ackSerial = 0;
    int offeredWidth = 0;  // of the last configure; 0 leaves the size to us
    int offeredHeight = 0;
    int width = 0;  // the surface, in canvas pixels
    int height = 0;
    int scale = 1;            // of the buffers: the largest of the outputs the window is on
    bool rescaled = false;    // the scale changed since the buffers were made
    bool damageAll = false;   // the next commit shows a buffer of a new size or scale
    wl_callback* frame = nullptr;  // from a commit until the compositor asks for the next frame
    bool hidden = false;      // closed by the user: unmapped, never committed again
    PixelRect unsent;         // canvas pixels changed since the last commit
};

Connection connection;
Window window;
ShmBuffers buffers;  // owned like the connection
DrawingArea openArea;  // written by openWindow before the window thread starts, then only read
std::thread windowThread;  // the program's thread's
std::atomic<bool> closing{false};  // set by closeWindow on the program's thread; the window thread then ends
int wakeFile = -1;  // an eventfd made before the window thread starts: flush writes it, the window thread reads it

// Under the drawing lock, shared by the program's thread (show, flush) and the
// window thread (painting): what was drawn since the window thread took it,
// and whether the window thread was woken for it.
PixelRect drawnSinceTaken;
bool woken = false;

std::mutex readyLock;
std::condition_variable readyChanged;
enum class Readiness { Waiting, Ready, Failed } readiness = Readiness::Waiting;  // under readyLock
Text failure;  // why the window thread gave up; written before it reports Failed, read after

Text Joined(const char* before, const Text& middle, const char* after = "")
{
    Text joined(before);
    joined.Append(middle);
    joined.Append(Text(after));
    return joined;
}

// libwayland would print its own view of a failure; the program says it once, its way.
void Quiet(const char*, va_list) {}

// --- outputs and the buffer scale ---

Output* FindOutput(wl_output* output)
{
    for (auto& known : connection.outputs)
        if (known->output == output)
            return known.get();
    return nullptr;
}

// The window's pixels are shown at the largest scale among the outputs it is
// on, or among all of them before it is on any, so that none enlarges them.
void UpdateScale()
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

void OnGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                const char*, const char*, std::int32_t transform)
{
    static_cast<Output*>(data)->sideways = (transform & WL_OUTPUT_TRANSFORM_90) != 0;
}

void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t)
{
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0)
        return;
    auto* output = static_cast<Output*>(data);
    output->modeWidth = width;
    output->modeHeight = height;
}

void OnOutputDone(void*, wl_output*)
{
    UpdateScale();
}

void OnScale(void* data, wl_output*, std::int32_t factor)
{
    static_cast<Output*>(data)->scale = std::max(factor, 1);
}

void OnOutputName(void*, wl_output*, const char*) {}

const wl_output_listener OutputListener = {OnGeometry, OnMode, OnOutputDone, OnScale, OnOutputName, OnOutputName};

void DestroyOutput(Output& output)
{
    if (wl_output_get_version(output.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output.output);
    else
        wl_output_destroy(output.output);
}

// --- globals ---

void OnPing(void*, xdg_wm_base* wmBase, std::uint32_t serial)
{
    xdg_wm_base_pong(wmBase, serial);
}

const xdg_wm_base_listener WmBaseListener = {OnPing};

void OnGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    auto bind = [&](const wl_interface* kind, std::uint32_t highest) {
        return wl_registry_bind(registry, name, kind, std::min(version, highest));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        connection.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        connection.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        connection.wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(connection.wmBase, &WmBaseListener, nullptr);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !connection.seatWatched) {
        WatchSeat(static_cast<wl_seat*>(bind(&wl_seat_interface, 4)));
        connection.seatWatched = true;
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto output = std::make_unique<Output>();
        output->name = name;
        output->output = static_cast<wl_output*>(bind(&wl_output_interface, 3));
        wl_output_add_listener(output->output, &OutputListener, output.get());
        connection.outputs.push_back(std::move(output));
    }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t name)
{
    auto& outputs = connection.outputs;
    auto gone =
        std::find_if(outputs.begin(), outputs.end(), [name](const auto& output) { return output->name == name; });
    if (gone == outputs.end())
        return;
    DestroyOutput(**gone);
    outputs.erase(gone);
    UpdateScale();
}

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

void Disconnect()
{
    if (connection.display == nullptr)
        return;
    ForgetSeat();
    for (auto& output : connection.outputs)
        DestroyOutput(*output);
    if (connection.wmBase != nullptr)
        xdg_wm_base_destroy(connection.wmBase);
    if (connection.shm != nullptr)
        wl_shm_destroy(connection.shm);
    if (connection.compositor != nullptr)
        wl_compositor_destroy(connection.compositor);
    wl_registry_destroy(connection.registry);
    wl_display_disconnect(connection.display);
    connection = Connection();
}

bool Connect(Text& whyNot)
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0') {
        whyNot = Text("no Wayland compositor: WAYLAND_DISPLAY is not set");
        return false;
    }
    connection.name = Text(name);
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (name[0] != '/' && (runtimeDir == nullptr || runtimeDir[0] != '/')) {
        whyNot = Joined("cannot connect to the Wayland compositor ", connection.name, ": XDG_RUNTIME_DIR is not set");
        return false;
    }
    wl_log_set_handler_client(Quiet);
    connection.display = wl_display_connect(name);
    if (connection.display == nullptr) {
        whyNot = Joined("cannot connect to the Wayland compositor ", connection.name, ": ");
        whyNot.Append(Text(std::strerror(errno)));
        return false;
    }
    connection.registry = wl_display_get_registry(connection.display);
    wl_registry_add_listener(connection.registry, &RegistryListener, nullptr);
    // The first round trip brings the globals, the second the outputs' modes and scales.
    if (wl_display_roundtrip(connection.display) < 0 || wl_display_roundtrip(connection.display) < 0)
        whyNot = Joined("lost the connection to the Wayland compositor ", connection.name);
    else if (connection.wmBase == nullptr)
        whyNot = Joined("the Wayland compositor ", connection.name, " offers no xdg-shell");
    else if (connection.compositor == nullptr || wl_compositor_get_version(connection.compositor) < 4)
        whyNot = Joined("the Wayland compositor ", connection.name, " offers no wl_compositor of version 4");
    else if (connection.shm == nullptr)
        whyNot = Joined("the Wayland compositor ", connection.name, " offers no shared memory");
    else
        return true;
    Disconnect();
    return false;
}

// Dispatches the connection's events until `done` holds (1), the time runs
// out (0) or the connection fails (-1).
template <typename Done>
int DispatchUntil(Done done, int timeoutMs)
{
    wl_display* display = connection.display;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (wl_display_dispatch_pending(display) < 0)
            return -1;
        if (done())
            return 1;
        if (wl_display_flush(display) < 0 && errno != EAGAIN)
            return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return 0;
        if (wl_display_prepare_read(display) != 0)
            continue;
        pollfd watched{wl_display_get_fd(display), POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(left.count())) > 0) {
            if (wl_display_read_events(display) < 0)
                return -1;
        } else {
            wl_display_cancel_read(display);
        }
    }
}

// --- the window ---

void OnEnter(void*, wl_surface*, wl_output* output)
{
    if (Output* known = FindOutput(output)) {
        known->entered = true;
        UpdateScale();
    }
}

void OnLeave(void*, wl_surface*, wl_output* output)
{
    if (Output* known = FindOutput(output)) {
        known->entered = false;
        UpdateScale();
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

void OnFrame(void*, wl_callback* callback, std::uint32_t)
{
    wl_callback_destroy(callback);
    window.frame = nullptr;
}

const wl_callback_listener FrameListener = {OnFrame};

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

// Asks for a maximised window and waits for the compositor's first word on it.
// No buffer yet, so nothing shows.
bool CreateWindow(Text& whyNot)
{
    window = Window();
    UpdateScale();
    window.surface = wl_compositor_create_surface(connection.compositor);
    wl_surface_add_listener(window.surface, &SurfaceListener, nullptr);
    window.xdgSurface = xdg_wm_base_get_xdg_surface(connection.wmBase, window.surface);
    xdg_surface_add_listener(window.xdgSurface, &XdgSurfaceListener, nullptr);
    window.toplevel = xdg_surface_get_toplevel(window.xdgSurface);
    xdg_toplevel_add_listener(window.toplevel, &ToplevelListener, nullptr);
    xdg_toplevel_set_title(window.toplevel, WindowTitle);
    xdg_toplevel_set_app_id(window.toplevel, AppId);
    xdg_toplevel_set_maximized(window.toplevel);
    wl_surface_commit(window.surface);
    int configured = DispatchUntil([] { return window.configured; }, ConfigureTimeoutMs);
    if (configured == 1)
        return true;
    if (configured < 0)
        whyNot = Joined("lost the connection to the Wayland compositor ", connection.name);
    else
        whyNot = Joined("the Wayland compositor ", connection.name, " did not configure the window");
    DestroyWindow();
    return false;
}

// The size the compositor offered for the maximised window, else the current
// mode of the first output, in the window's pixels.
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

// --- painting, on the window thread ---

// Drawing lock held.
void TakeDrawn()
{
    window.unsent = Union(window.unsent, drawnSinceTaken);
    buffers.Miss(drawnSinceTaken);
    drawnSinceTaken = PixelRect();
    woken = false;
}

// Commits a buffer that shows the canvas as it is, if anything changed and the
// compositor has asked for a frame. False only when no buffer could be made;
// `error` then holds why.
bool Paint(int& error)
{
    if (window.hidden || window.frame != nullptr || !window.configured)
        return true;
    int width = window.offeredWidth > 0 ? window.offeredWidth : openArea.width;
    int height = window.offeredHeight > 0 ? window.offeredHeight : openArea.height;
    if (width != window.width || height != window.height || window.rescaled) {
        window.width = width;
        window.height = height;
        window.rescaled = false;
        window.damageAll = true;
        buffers.Resize(width * window.scale, height * window.scale, window.scale);
        wl_surface_set_buffer_scale(window.surface, window.scale);
        // All of it is opaque, whatever a buffer's unused bytes hold.
        wl_region* opaque = wl_compositor_create_region(connection.compositor);
        wl_region_add(opaque, 0, 0, width, height);
        wl_surface_set_opaque_region(window.surface, opaque);
        wl_region_destroy(opaque);
    }
    {
        std::lock_guard<std::mutex> lock(DrawingLock());
        TakeDrawn();
    }
    if (window.unsent.Empty() && !window.damageAll && !window.ackPending)
        return true;
    ShmBuffer* buffer = buffers.Free(error);
    if (buffer == nullptr)
        return error == 0;  // all held: a release brings us back
    {
        std::lock_guard<std::mutex> lock(DrawingLock());
        TakeDrawn();
        const Canvas& canvas = DrawingCanvas();
        if (buffer->fresh)
            buffer->missed = Union(buffer->missed, canvas.Drawn());
        CopyCanvasBlocks(canvas, buffer->missed, buffer->target);
    }
    buffer->fresh = false;
    buffer->missed = PixelRect();
    if (window.ackPending)
        xdg_surface_ack_configure(window.xdgSurface, window.ackSerial);
    wl_surface_attach(window.surface, buffer->buffer, 0, 0);
    const int scale = window.scale;
    if (window.damageAll)
        wl_surface_damage_buffer(window.surface, 0, 0, INT32_MAX, INT32_MAX);
    else if (!window.unsent.Empty())
        wl_surface_damage_buffer(window.surface, window.unsent.left * scale, window.unsent.top * scale,
                                 window.unsent.Width() * scale, window.unsent.Height() * scale);
    window.frame = wl_surface_frame(window.surface);
    wl_callback_add_listener(window.frame, &FrameListener, nullptr);
    wl_surface_commit(window.surface);
    buffer->busy = true;
    window.ackPending = false;
    window.damageAll = false;
    window.unsent = PixelRect();
    return true;
}

// Without a compositor there is nothing left to show or to read keys from: one
// clear line, straight to the system (a checked line would first flush the
// drawing, whose lock the program's thread may hold), and exit code 1.
[[noreturn]] void ConnectionLost()
{
    char line[160];
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    int length;
    if (wl_display_get_error(connection.display) == EPROTO) {
        std::uint32_t code = wl_display_get_protocol_error(connection.display, &interface, &id);
        length = std::snprintf(line, sizeof line,
                               "binclock: the Wayland compositor ended the connection: error %u on %s\r\n", code,
                               interface != nullptr ? interface->name : "the display");
    } else {
        length = std::snprintf(line, sizeof line, "binclock: the connection to the Wayland compositor was lost\r\n");
    }
    OsWrite(Stream::ErrorOutput, line, std::min<int>(length, sizeof line - 1));
    _exit(1);
}

void RunWindow()
{
    wl_display* display = connection.display;
    pollfd watched[2] = {{wl_display_get_fd(display), POLLIN, 0}, {wakeFile, POLLIN, 0}};
    while (!closing.load()) {
        int error = 0;
        Paint(error);  // a buffer that cannot be made now is tried again at the next wake
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0)
                return;
        bool sendLater = false;
        if (wl_display_flush(display) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(display);
                return;
            }
            sendLater = true;
        }
        watched[0].events = static_cast<short>(POLLIN | (sendLater ? POLLOUT : 0));
        if (poll(watched, 2, -1) < 0) {
            wl_display_cancel_read(display);
            continue;
        }
        if (watched[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            if (wl_display_read_events(display) < 0)
                return;
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0)
            return;
        if (watched[1].revents & POLLIN) {
            std::uint64_t wakes;
            while (read(wakeFile, &wakes, sizeof wakes) < 0 && errno == EINTR) {
            }
        }
    }
}

void SetReadiness(Readiness value)
{
    std::lock_guard<std::mutex> lock(readyLock);
    readiness = value;
    readyChanged.notify_all();
}

void WindowThread()
{
    // The first buffer: InitGraph returns once the window has one.
    int error = 0;
    if (!Paint(error)) {
        failure = Text("cannot make a shared-memory buffer: ");
        failure.Append(Text(std::strerror(error)));
        SetReadiness(Readiness::Failed);
        return;
    }
    if (wl_display_flush(connection.display) < 0 && errno != EAGAIN) {
        failure = Joined("lost the connection to the Wayland compositor ", connection.name);
        SetReadiness(Readiness::Failed);
        return;
    }
    SetReadiness(Readiness::Ready);
    RunWindow();
    if (!closing.load())
        ConnectionLost();
    DestroyWindow();
    wl_display_flush(connection.display);
}

// --- the driver table ---

bool MeasureScreen(DrawingArea& area, Text& whyNot)
{
    if (!Connect(whyNot))
        return false;
    if (!CreateWindow(whyNot)) {
        Disconnect();
        return false;
    }
    area = MeasuredArea();
    return true;
}

void CloseConnection()
{
    DestroyWindow();
    Disconnect();
    if (wakeFile >= 0)
        close(wakeFile);
    wakeFile = -1;
}

// After a CloseGraph the connection is gone; a new InitGraph makes a new one,
// with the drawing area measured at start.
bool OpenWindow(const DrawingArea& area, Text& whyNot)
{
    openArea = area;
    if (connection.display == nullptr && !Connect(whyNot))
        return false;
    if (window.surface == nullptr && !CreateWindow(whyNot)) {
        Disconnect();
        return false;
    }
    wakeFile = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFile < 0) {
        whyNot = Text("cannot make an eventfd for the window thread");
        CloseConnection();
        return false;
    }
    buffers.Use(connection.shm);
    drawnSinceTaken = PixelRect();
    woken = false;
    closing.store(false);
    readiness = Readiness::Waiting;
    windowThread = std::thread(WindowThread);
    {
        // The window thread waits on no one before its first commit.
        std::unique_lock<std::mutex> lock(readyLock);
        readyChanged.wait(lock, [] { return readiness != Readiness::Waiting; });
    }
    if (readiness == Readiness::Failed) {
        windowThread.join();
        whyNot = failure;
        CloseConnection();
        return false;
    }
    return true;
}

void Wake()
{
    const std::uint64_t one = 1;
    while (write(wakeFile, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// Drawing lock held.
void Show(const DrawnShape& shape)
{
    drawnSinceTaken = Union(drawnSinceTaken, shape.rect);
}

// Drawing lock held.
void Flush()
{
    if (drawnSinceTaken.Empty() || woken)
        return;
    woken = true;
    Wake();
}

void CloseWindow()
{
    closing.store(true);
    Wake();
    windowThread.join();
    CloseConnection();
}

}  // namespace

extern const WindowDriver WaylandDriver{"Wayland", MeasureScreen, OpenWindow, Show, Flush, CloseWindow};
