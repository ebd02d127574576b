// The program's XCB connection to the X server, the screen it measures and
// the pixel format the drawing follows. The connection is opened at platform
// start and kept, because a server left without clients resets, slowly.
// Relies on: a TrueColor root visual of any depth (checked when the window opens).
// Cannot: draw on a display with a palette (PseudoColor, StaticGray...); tell a
// lost server from a live one that takes over 10 seconds to answer a new connection.
#include "platform/graphics/x11/x11_server.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/graphics/x11/x11_scale.h"
#include "platform/runtime/os.h"
#include "platform/runtime/posix/descriptors.h"

namespace {

// Owner: the program's thread, which opens it at platform start and closes it
// in CloseWindow after the window thread has ended; in between the window
// thread uses it too (repainting, atoms), which XCB's own locking allows.
struct Server {
    xcb_connection_t* connection = nullptr;
    const xcb_screen_t* screen = nullptr;
} server;

// Why the last connection failed where the server or the system said so
// (a refusal's reason, a shortage of descriptors); empty where neither did.
// Owner: the program's thread, which connects; no lock.
Reason connectFailure;

// A server that refuses the connection says why, and libxcb writes that
// straight to standard error; it is caught here so that our line can tell it
// instead. Connecting happens on the program's thread before the window
// thread exists, so no other line can be caught with it; ours (a fatal
// shortage inside the connect) go to the standard error kept aside. Without descriptors
// for the catch, the connection is tried all the same.
xcb_connection_t* ConnectCatchingRefusal(int& screenNumber, char* refusal, std::size_t room)
{
    refusal[0] = '\0';
    int ends[2];
    int kept = -1;
    bool catching = pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0;
    if (catching && ((kept = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)) < 0 || dup2(ends[1], STDERR_FILENO) < 0)) {
        if (kept >= 0)
            close(kept);
        close(ends[0]);
        close(ends[1]);
        catching = false;
    }
    if (catching)
        KeepStandardErrorAt(kept);
    errno = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    const int cause = errno;
    if (catching) {
        dup2(kept, STDERR_FILENO);
        KeepStandardErrorAt(-1);
        close(kept);
        close(ends[1]);
        ssize_t count = read(ends[0], refusal, room - 1);
        close(ends[0]);
        std::size_t length = count > 0 ? static_cast<std::size_t>(count) : 0;
        while (length > 0 && std::isspace(static_cast<unsigned char>(refusal[length - 1])))
            --length;
        refusal[length] = '\0';
    }
    errno = cause;
    return c;
}

bool Connect()
{
    int screenNumber = 0;
    char refusal[256];
    connectFailure.Clear();
    server.connection = ConnectCatchingRefusal(screenNumber, refusal, sizeof refusal);
    const int cause = errno;
    if (xcb_connection_has_error(server.connection) ||
        IsStandardStream(xcb_get_file_descriptor(server.connection))) {
        if (refusal[0] != '\0') {
            connectFailure = "the X server refused the connection: ";
            connectFailure.Append(refusal);
        } else if (cause == EMFILE || cause == ENFILE || cause == ENOMEM || cause == ENOBUFS) {
            connectFailure = std::strerror(cause);
        }
        xcb_disconnect(server.connection);
        server.connection = nullptr;
        return false;
    }
    // Xlib would refuse such a setup with words of its own on standard error.
    const xcb_setup_t* setup = xcb_get_setup(server.connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (; screenNumber > 0 && screens.rem > 0; --screenNumber)
        xcb_screen_next(&screens);
    if (setup->resource_id_mask == 0 || screens.rem <= 0) {
        connectFailure = setup->resource_id_mask == 0 ? "the X server's setup grants no resource ids"
                                                      : "the X server has no such screen";
        xcb_disconnect(server.connection);
        server.connection = nullptr;
        return false;
    }
    server.screen = screens.data;
    return true;
}

const xcb_visualtype_t* RootVisual(std::uint8_t& depth)
{
    xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(server.screen);
    for (; depths.rem > 0; xcb_depth_next(&depths)) {
        xcb_visualtype_iterator_t visuals = xcb_depth_visuals_iterator(depths.data);
        for (; visuals.rem > 0; xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == server.screen->root_visual) {
                depth = depths.data->depth;
                return visuals.data;
            }
    }
    return nullptr;
}

// A contiguous mask of 1 to 16 bits.
bool Channel(std::uint32_t mask, std::uint8_t& shift, std::uint8_t& bits)
{
    if (mask == 0)
        return false;
    shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    bits = 0;
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
    return mask == 0 && bits <= 16;
}

}  // namespace

std::uint32_t PixelFormat::Value(std::uint32_t rgb) const
{
    std::uint32_t value = 0;
    for (int channel = 0; channel < 3; ++channel) {
        std::uint32_t c = (rgb >> (16 - 8 * channel)) & 0xFF;
        // The channel's top `bits` bits of c with its bits repeated, so that
        // 255 stays full and 0 stays none at every width.
        std::uint32_t repeated = c << 8 | c;
        value |= (repeated >> (16 - bits[channel])) << shifts[channel];
    }
    return value;
}

int PixelFormat::RowBytes(int width) const
{
    int padBits = scanlinePad;
    return (width * bitsPerPixel + padBits - 1) / padBits * padBits / 8;
}

void DisplayUnreachable(Reason& whyNot)
{
    // The system's reason for a connection that just failed, where it is one of shortage.
    const int cause = errno;
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        whyNot = "cannot open display: DISPLAY is not set";
        return;
    }
    whyNot = "cannot open display ";
    whyNot.Append(name);
    // XCB and Xlib give no reason; where the fault is the process's, or the
    // server gave one, say so.
    const char* ours = DescriptorTrouble();
    if (ours == nullptr && (cause == EMFILE || cause == ENFILE || cause == ENOMEM || cause == ENOBUFS))
        ours = std::strerror(cause);
    if (ours != nullptr) {
        whyNot.Append(": ");
        whyNot.Append(ours);
    } else if (connectFailure.Length() > 0) {
        whyNot.Append(": ");
        whyNot.Append(connectFailure);
    }
}

double DesktopScale()
{
    xcb_connection_t* c = server.connection;
    // The resources are text of a few kilobytes; a quarter of a megabyte is more than any desktop sets.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, server.screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16),
        nullptr);
    const bool text = reply != nullptr && reply->format == 8;
    double scale = X11DesktopScale(text ? static_cast<const char*>(xcb_get_property_value(reply)) : nullptr,
                                   text ? static_cast<std::size_t>(xcb_get_property_value_length(reply)) : 0,
                                   std::getenv("GDK_SCALE"));
    std::free(reply);
    return scale;
}

xcb_connection_t* ServerConnection()
{
    if (server.connection == nullptr)
        Connect();
    return server.connection;
}

const xcb_screen_t& ServerScreen()
{
    return *server.screen;
}

bool ReadPixelFormat(PixelFormat& format, Reason& whyNot)
{
    std::uint8_t depth = 0;
    const xcb_visualtype_t* visual = RootVisual(depth);
    if (visual == nullptr || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) {
        whyNot = "the display has no TrueColor visual";
        return false;
    }
    const std::uint32_t masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    for (int channel = 0; channel < 3; ++channel)
        if (!Channel(masks[channel], format.shifts[channel], format.bits[channel])) {
            whyNot = "the display's TrueColor visual has colour masks we cannot read";
            return false;
        }
    const xcb_setup_t* setup = xcb_get_setup(server.connection);
    format.depth = depth;
    format.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    format.bitsPerPixel = 0;
    xcb_format_iterator_t formats = xcb_setup_pixmap_formats_iterator(setup);
    for (; formats.rem > 0; xcb_format_next(&formats))
        if (formats.data->depth == depth) {
            format.bitsPerPixel = formats.data->bits_per_pixel;
            format.scanlinePad = formats.data->scanline_pad;
        }
    if (format.bitsPerPixel % 8 != 0 || format.bitsPerPixel == 0 || format.bitsPerPixel > 32 ||
        format.scanlinePad % 8 != 0) {
        whyNot = "the display's images have a pixel size we cannot write";
        return false;
    }
    return true;
}

xcb_atom_t InternAtom(const char* name)
{
    xcb_connection_t* c = server.connection;
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void CloseServerConnection()
{
    if (server.connection != nullptr)
        xcb_disconnect(server.connection);
    server = Server();
}

namespace {

// How long a new connection may take to be answered before the server counts
// as gone: a live one answers within milliseconds, a busy one well within this.
constexpr auto ProbeSeconds = std::chrono::seconds(10);

enum class Probe { Pending, Answered, Refused, NoMemory };

// Owner: the prober writes it once, ConnectionLost reads it; under probeLock.
std::mutex probeLock;
std::condition_variable probeDone;
Probe probe = Probe::Pending;

void* ProbeServer(void*)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const int error = xcb_connection_has_error(c);
    xcb_disconnect(c);
    std::lock_guard<std::mutex> hold(probeLock);
    probe = error == 0 ? Probe::Answered : error == XCB_CONN_CLOSED_MEM_INSUFFICIENT ? Probe::NoMemory : Probe::Refused;
    probeDone.notify_all();
    return nullptr;
}

// Whether the display still takes a new connection, asked on a thread of its
// own: XCB waits for the setup's answer without a limit, and the display's
// socket may by now be held by a process that accepts and never answers.
// Pending where no answer came in time or no thread could be made to ask.
Probe ProbeDisplay()
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return Probe::Pending;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // Enough for a connect by host name; little address space where it is short.
    pthread_attr_setstacksize(&attributes, 512 * 1024);
    pthread_t prober;
    const bool started = pthread_create(&prober, &attributes, ProbeServer, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    std::unique_lock<std::mutex> hold(probeLock);
    if (started)
        probeDone.wait_for(hold, ProbeSeconds, [] { return probe != Probe::Pending; });
    return probe;
}

}  // namespace

void ConnectionLost()
{
    // Xlib calls its I/O error handler for a request it had no memory for,
    // too, on a connection that is well.
    const int cause = errno;
    const bool noMemory = cause == ENOMEM || (server.connection != nullptr &&
                                              xcb_connection_has_error(server.connection) == XCB_CONN_CLOSED_MEM_INSUFFICIENT);
    // Both threads may notice at once; the second waits for the first to end us.
    static std::atomic<bool> noticed{false};
    if (noticed.exchange(true))
        for (;;)
            pause();
    if (noMemory)
        Fatal("not enough memory to go on talking to the X server");
    // A server that still takes a new connection is alive: it closed ours
    // because another client asked it to (xkill and the like).
    const Probe answer = ProbeDisplay();
    if (answer == Probe::NoMemory)
        Fatal("not enough memory to go on talking to the X server");
    Fatal(answer == Probe::Answered ? "the X server closed the clock's connection at another client's request"
                                    : "the connection to the X server was lost");
}
