// The window side of the X11 driver: a thread of its own that creates the
// window, asks for its repainting, follows its moves and sizes and the
// monitors (x11_placement.h), and hands its keys to the keyboard.
// Relies on: Xlib for the window's events and XLookupString's keysym at the
// key's current level; a window manager that honours _NET_WM_STATE for
// maximising, where there is one, and tells the window's moves as ICCCM
// asks (a ConfigureNotify); a desktop that announces a new scale by changing
// the root window's RESOURCE_MANAGER (xrdb, the settings daemons); RandR's
// notices (or a new size of the root) for a monitor plugged in or out.
// Cannot: see a new GDK_SCALE (the environment is read once, at start); see
// monitors that a client defines or deletes (xrandr --setmonitor) before the
// next RandR notice or move of the window, as the server sends none for
// them; follow a change of Xinerama's heads, which the server fixes at start;
// ask a window manager to unmaximise a window whose new monitor cannot hold
// the face maximised (it keeps the size the manager gives it).
//
// Two connections keep the threads apart without Xlib's own locking: the
// window thread owns the window and its events on an Xlib connection of its
// own; the program's XCB connection (x11_server.cpp) draws, and repaints for
// the window thread, under the drawing lock.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/graphics/driver.h"
#include "platform/graphics/window_thread.h"
#include "platform/graphics/x11/x11_drawing.h"
#include "platform/graphics/x11/x11_icon.h"
#include "platform/graphics/x11/x11_placement.h"
#include "platform/graphics/x11/x11_server.h"
#include "platform/keyboard/keysym_rule.h"
#include "platform/runtime/posix/descriptors.h"
#include "platform/runtime/runtime.h"

namespace {

// Owner: the program's thread sets every field up in OpenWindow before the
// window thread starts and tears it down in CloseWindow after it has ended.
struct WindowSide {
    WindowDescription description;  // read-only while the thread runs
    Display* display = nullptr;  // the window thread's connection: only that thread uses it while it runs
    int wakePipe[2] = {-1, -1};  // the program's thread writes [1] to wake the window thread's poll on [0]
    Window window = 0;  // made on the window thread, read by the program's thread once the window is made
} side;

std::atomic<int> lastError{Success};  // written by Xlib's error handler on the window thread; no lock

// Errors on a live connection (a request on a window that is already gone)
// are not worth ending the clock for; creating the window checks the last one.
int RecordError(Display*, XErrorEvent* error)
{
    lastError.store(error->error_code);
    return 0;
}

// Xlib would exit from whichever thread noticed; we end the process
// ourselves with one clear line.
int LostConnection(Display*)
{
    ConnectionLost();
}

Window CreateWindow(Display* display, const WindowGeometry& geometry)
{
    int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = ExposureMask | KeyPressMask | StructureNotifyMask;
    // At the top left of its monitor's work area, which a window manager
    // that places windows itself may overrule.
    const RootRect place = OpeningPlace();
    Window created = XCreateWindow(display, RootWindow(display, screen), place.x, place.y,
                                   static_cast<unsigned>(geometry.wanted.width),
                                   static_cast<unsigned>(geometry.wanted.height),
                                   0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask,
                                   &attributes);

    const char* title = side.description.title;
    XTextProperty name{};
    char* titles[] = {const_cast<char*>(title)};
    XStringListToTextProperty(titles, 1, &name);
    XSizeHints* size = XAllocSizeHints();
    size->flags = PPosition | PSize;
    size->x = place.x;
    size->y = place.y;
    size->width = geometry.wanted.width;
    size->height = geometry.wanted.height;
    XWMHints* hints = XAllocWMHints();
    XClassHint* classHint = XAllocClassHint();
    if (size == nullptr || hints == nullptr || classHint == nullptr)
        Fatal("not enough memory for the window's hints");
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
    // The class is the instance name capitalised, as X11 programs name theirs.
    char className[64] = {};
    std::strncpy(className, side.description.appId, sizeof className - 1);
    className[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(className[0])));
    classHint->res_name = const_cast<char*>(side.description.appId);
    classHint->res_class = className;
    XSetWMProperties(display, created, &name, &name, nullptr, 0, size, hints, classHint);
    XFree(size);
    XFree(hints);
    XFree(classHint);
    XFree(name.value);

    // Atoms are the server's, whichever connection interns them.
    XChangeProperty(display, created, InternAtom("_NET_WM_NAME"), InternAtom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    long pid = getpid();
    XChangeProperty(display, created, InternAtom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    // The packaged icon at 16, 32 and 48 pixels, for title bars, task bars and window switchers.
    XChangeProperty(display, created, InternAtom("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(IconCardinals), static_cast<int>(IconCardinalCount));
    Atom deleteWindow = InternAtom("WM_DELETE_WINDOW");
    XSetWMProtocols(display, created, &deleteWindow, 1);
    if (geometry.area.maximised) {
        Atom maximised[2] = {InternAtom("_NET_WM_STATE_MAXIMIZED_VERT"), InternAtom("_NET_WM_STATE_MAXIMIZED_HORZ")};
        XChangeProperty(display, created, InternAtom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(maximised), 2);
    }
    return created;
}

void Repaint(const XExposeEvent& expose)
{
    std::lock_guard<std::mutex> lock(DrawingLock());
    RepaintX11({expose.x, expose.y, expose.x + expose.width - 1, expose.y + expose.height - 1});
}

// Where the window is now, in root pixels, at the size it was given.
RootRect WindowOnRoot(Display* display, Window window, const XConfigureEvent& configure)
{
    int x = configure.x;
    int y = configure.y;
    Window child = 0;
    // Within a window manager's frame the event tells the place in the frame.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y, configure.width, configure.height};
}

// Asks for what following the window found it needs.
void Request(Display* display, Window window, const WindowRequest& request)
{
    const RootRect& rect = request.rect;
    if (request.move && request.resize)
        XMoveResizeWindow(display, window, rect.x, rect.y, static_cast<unsigned>(rect.width),
                          static_cast<unsigned>(rect.height));
    else if (request.move)
        XMoveWindow(display, window, rect.x, rect.y);
}

void HandleEvent(Window window, XEvent& event, Atom deleteWindow, ScreenChange& change)
{
    switch (event.type) {
    case ConfigureNotify:
        if (event.xconfigure.window == window) {
            change.configured = true;
            change.window = WindowOnRoot(event.xany.display, window, event.xconfigure);
        } else {
            change.monitors = true;  // the root has a new size
        }
        break;
    case Expose:
        Repaint(event.xexpose);
        break;
    case MapNotify:
        ReportWindowShown();
        break;
    case PropertyNotify:
        // Only the root window's properties are watched.
        if (event.xproperty.atom == XA_RESOURCE_MANAGER)
            change.resources = true;
        break;
    case KeyPress: {
        // The symbol at the key's current level (Shift, AltGr, the layout's group).
        KeySym keysym = NoSymbol;
        XLookupString(&event.xkey, nullptr, 0, &keysym, nullptr);
        if (KeysymCounts(static_cast<std::uint32_t>(keysym), (event.xkey.state & Mod1Mask) != 0))
            ReportWindowEvent(WindowEvent::Key);
        break;
    }
    case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
            // Gone from the screen at once; CloseGraph destroys it at the end of the pause.
            XUnmapWindow(event.xany.display, window);
            ReportWindowEvent(WindowEvent::Closed);
        }
        break;
    case DestroyNotify:
        ReportWindowEvent(WindowEvent::Closed);
        break;
    default:
        break;
    }
}

// Window thread: the window's events until the program asks it to go.
void ServeWindow()
{
    Display* display = side.display;
    Window window = side.window;
    Atom deleteWindow = InternAtom("WM_DELETE_WINDOW");
    pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {side.wakePipe[0], POLLIN, 0}};
    while (!WindowThreadAskedToEnd()) {
        ScreenChange change;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            HandleEvent(window, event, deleteWindow, change);
        }
        change.monitors = MonitorsNoticed() || change.monitors;
        if (change.resources || change.monitors || change.configured) {
            Request(display, window, FollowWindow(change));
            XFlush(display);
            continue;
        }
        if (WindowThreadAskedToEnd())
            break;
        poll(watched, 2, -1);
    }
    XDestroyWindow(display, window);
    XSync(display, False);
}

// Window thread: makes the window and asks for it to be shown; MapNotify
// tells when it is.
bool MakeWindow(Reason& whyNot)
{
    Display* display = side.display;
    // A new scale of the desktop comes as a new RESOURCE_MANAGER on the root
    // window, a new monitor as RandR's notice or a new size of the root:
    // watched from here on, and read once more now, so that a change since
    // the screen was measured is not lost.
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask | StructureNotifyMask);
    WatchMonitors(display);
    XSync(display, False);
    ScreenChange since;
    since.resources = since.monitors = true;
    FollowWindow(since);
    WindowGeometry geometry;
    {
        std::lock_guard<std::mutex> lock(DrawingLock());
        geometry = CurrentGeometry();
    }
    lastError.store(Success);
    Window window = CreateWindow(display, geometry);
    XSync(display, False);
    if (lastError.load() != Success) {
        char reason[80];
        XGetErrorText(display, lastError.load(), reason, sizeof reason);
        whyNot = "cannot create the window: ";
        whyNot.Append(reason);
        return false;
    }
    side.window = window;
    XMapWindow(display, window);
    XFlush(display);
    return true;
}

void Wake()
{
    char wake = 1;
    while (write(side.wakePipe[1], &wake, 1) < 0 && errno == EINTR) {
    }
}

// Ends the window thread and frees what the two threads shared.
void EndWindowSide()
{
    StopWindowThread();
    if (side.display != nullptr)
        XCloseDisplay(side.display);
    side.display = nullptr;
    for (int& end : side.wakePipe) {
        if (end >= 0)
            close(end);
        end = -1;
    }
    side.window = 0;
}

bool OpenWindow(const WindowDescription& description, Reason& whyNot)
{
    XSetErrorHandler(RecordError);
    XSetIOErrorHandler(LostConnection);
    side.description = description;
    // The pixel format is checked before there is a window to take down.
    if (ServerConnection() == nullptr) {
        DisplayUnreachable(whyNot);
        return false;
    }
    if (!PrepareDrawing(whyNot))
        return false;
    errno = 0;
    side.display = XOpenDisplay(nullptr);
    if (side.display != nullptr && IsStandardStream(ConnectionNumber(side.display))) {
        XCloseDisplay(side.display);
        side.display = nullptr;
    }
    if (side.display == nullptr) {
        DisplayUnreachable(whyNot);
        return false;
    }
    if (pipe2(side.wakePipe, O_CLOEXEC) != 0) {
        whyNot = "cannot make a pipe for the window thread: ";
        whyNot.Append(std::strerror(errno));
        EndWindowSide();
        return false;
    }
    side.window = 0;
    if (!StartWindowThread({MakeWindow, ServeWindow, Wake}, whyNot) ||
        !AttachDrawing(static_cast<std::uint32_t>(side.window), whyNot)) {
        EndWindowSide();
        return false;
    }
    return true;
}

void CloseWindow()
{
    // The window thread ends first, so that no repaint can come after the
    // drawing side is gone.
    EndWindowSide();
    DetachDrawing();
    CloseServerConnection();
}

}  // namespace

extern const WindowDriver X11Driver{PrepareX11Screen, OpenWindow, ShowOnX11, FlushX11, CloseWindow};
