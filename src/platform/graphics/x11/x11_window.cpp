// The window side of the X11 driver: a thread of its own that creates the
// window, asks for its repainting and hands its keys to the keyboard.
// Relies on: Xlib for the window's events and XLookupString's keysym at the
// key's current level; a window manager that honours _NET_WM_STATE for
// maximising, where there is one; a desktop that announces a new scale by
// changing the root window's RESOURCE_MANAGER (xrdb, the settings daemons).
// Cannot: follow a change of screen size; see a new GDK_SCALE (the
// environment is read once, at start).
//
// Two connections keep the threads apart without Xlib's own locking: the
// window thread owns the window and its events on an Xlib connection of its
// own; the program's XCB connection (x11_server.cpp) draws, and repaints for
// the window thread, under the drawing lock.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "platform/graphics/driver.h"
#include "platform/graphics/x11/x11_drawing.h"
#include "platform/graphics/x11/x11_server.h"
#include "platform/keyboard/keysym_rule.h"

namespace {

const char WindowTitle[] = "Graph window application";

enum class Readiness { Waiting, Ready, Failed };

// Owner: the program's thread sets every field up in OpenWindow before the
// window thread starts and tears it down in CloseWindow after joining it.
struct WindowSide {
    DrawingArea area;           // read-only while the thread runs
    Display* display = nullptr;  // the window thread's connection: only that thread uses it while it runs
    std::thread thread;
    int wakePipe[2] = {-1, -1};  // the program's thread writes [1] to wake the window thread's poll on [0]
    std::atomic<bool> closing{false};  // set by the program's thread, read by the window thread; no lock
    // Under readyLock: the window thread reports here once, the program's thread waits for it.
    std::mutex readyLock;
    std::condition_variable readyChanged;
    Readiness readiness = Readiness::Waiting;
    Window window = 0;  // set by the window thread once created
    Text failure;        // why the window thread gave up; set before Failed, read after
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

Window CreateWindow(Display* display)
{
    int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = ExposureMask | KeyPressMask | StructureNotifyMask;
    Window created = XCreateWindow(display, RootWindow(display, screen), 0, 0,
                                   static_cast<unsigned>(side.area.width * side.area.scale),
                                   static_cast<unsigned>(side.area.height * side.area.scale),
                                   0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask,
                                   &attributes);

    XTextProperty name{};
    char* title = const_cast<char*>(WindowTitle);
    XStringListToTextProperty(&title, 1, &name);
    XSizeHints* size = XAllocSizeHints();
    XWMHints* hints = XAllocWMHints();
    XClassHint* classHint = XAllocClassHint();
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
    classHint->res_name = const_cast<char*>("binclock");
    classHint->res_class = const_cast<char*>("Binclock");
    XSetWMProperties(display, created, &name, &name, nullptr, 0, size, hints, classHint);
    XFree(size);
    XFree(hints);
    XFree(classHint);
    XFree(name.value);

    // Atoms are the server's, whichever connection interns them.
    XChangeProperty(display, created, InternAtom("_NET_WM_NAME"), InternAtom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(WindowTitle), static_cast<int>(std::strlen(WindowTitle)));
    long pid = getpid();
    XChangeProperty(display, created, InternAtom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    Atom deleteWindow = InternAtom("WM_DELETE_WINDOW");
    XSetWMProtocols(display, created, &deleteWindow, 1);
    if (side.area.maximised) {
        Atom maximised[2] = {InternAtom("_NET_WM_STATE_MAXIMIZED_VERT"), InternAtom("_NET_WM_STATE_MAXIMIZED_HORZ")};
        XChangeProperty(display, created, InternAtom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(maximised), 2);
    }
    return created;
}

void Report(Readiness value, const Text& failure = Text())
{
    std::lock_guard<std::mutex> lock(side.readyLock);
    side.readiness = value;
    side.failure = failure;
    side.readyChanged.notify_all();
}

void Repaint(const XExposeEvent& expose)
{
    std::lock_guard<std::mutex> lock(DrawingLock());
    RepaintX11({expose.x, expose.y, expose.x + expose.width - 1, expose.y + expose.height - 1});
}

void HandleEvent(Window window, XEvent& event, Atom deleteWindow)
{
    switch (event.type) {
    case Expose:
        Repaint(event.xexpose);
        break;
    case MapNotify:
        Report(Readiness::Ready);
        break;
    case PropertyNotify:
        // Only the root window's properties are watched.
        if (event.xproperty.atom == XA_RESOURCE_MANAGER) {
            int scale = DesktopScale();
            std::lock_guard<std::mutex> lock(DrawingLock());
            RescaleX11(scale);
        }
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

void RunWindow(Display* display, Window window)
{
    Atom deleteWindow = InternAtom("WM_DELETE_WINDOW");
    pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {side.wakePipe[0], POLLIN, 0}};
    while (!side.closing.load()) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            HandleEvent(window, event, deleteWindow);
        }
        if (side.closing.load())
            break;
        poll(watched, 2, -1);
    }
    XDestroyWindow(display, window);
    XSync(display, False);
}

void WindowThread(Display* display)
{
    lastError.store(Success);
    Window window = CreateWindow(display);
    XSync(display, False);
    if (lastError.load() != Success) {
        char reason[80];
        XGetErrorText(display, lastError.load(), reason, sizeof reason);
        Text failure("cannot create the window: ");
        failure.Append(Text(reason));
        Report(Readiness::Failed, failure);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(side.readyLock);
        side.window = window;
    }
    // A new scale of the desktop comes as a new RESOURCE_MANAGER on the root window.
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    XMapWindow(display, window);
    XFlush(display);
    RunWindow(display, window);
}

// Asks the window thread to destroy the window and end, waits for it, and
// frees what the two threads shared.
void StopWindowThread()
{
    side.closing.store(true);
    char wake = 1;
    while (write(side.wakePipe[1], &wake, 1) < 0 && errno == EINTR) {
    }
    side.thread.join();
    XCloseDisplay(side.display);
    side.display = nullptr;
    close(side.wakePipe[0]);
    close(side.wakePipe[1]);
    side.window = 0;
}

bool OpenWindow(const DrawingArea& area, Text& whyNot)
{
    XSetErrorHandler(RecordError);
    XSetIOErrorHandler(LostConnection);
    side.area = area;
    // The pixel format is checked before there is a window to take down.
    PixelFormat format;
    if (ServerConnection() == nullptr) {
        DisplayUnreachable(whyNot);
        return false;
    }
    if (!ReadPixelFormat(format, whyNot))
        return false;
    side.display = XOpenDisplay(nullptr);
    if (side.display == nullptr) {
        DisplayUnreachable(whyNot);
        return false;
    }
    if (pipe2(side.wakePipe, O_CLOEXEC) != 0) {
        whyNot = Text("cannot make a pipe for the window thread");
        XCloseDisplay(side.display);
        side.display = nullptr;
        return false;
    }

    side.closing.store(false);
    side.readiness = Readiness::Waiting;
    side.window = 0;
    side.thread = std::thread(WindowThread, side.display);
    Readiness readiness;
    Window window;
    {
        // A window manager that never maps the window must not hold the
        // program at the door; the window exists and is drawn on regardless.
        std::unique_lock<std::mutex> lock(side.readyLock);
        side.readyChanged.wait_for(lock, std::chrono::seconds(5),
                                   [] { return side.readiness != Readiness::Waiting; });
        if (side.readiness == Readiness::Waiting && side.window != 0)
            side.readiness = Readiness::Ready;
        readiness = side.readiness;
        window = side.window;
        whyNot = side.failure;
    }
    if (readiness == Readiness::Failed) {
        StopWindowThread();
        return false;
    }
    if (readiness != Readiness::Ready || !AttachDrawing(static_cast<std::uint32_t>(window), area.scale, whyNot)) {
        StopWindowThread();
        return false;
    }
    return true;
}

void CloseWindow()
{
    // The window thread ends first, so that no repaint can come after the
    // drawing side is gone.
    StopWindowThread();
    DetachDrawing();
    CloseServerConnection();
}

}  // namespace

extern const WindowDriver X11Driver{"X11", MeasureX11Screen, OpenWindow, ShowOnX11, FlushX11, CloseWindow};
