// The window side of the X11 driver: a thread of its own that creates the
// window, repaints it from the canvas and hands its keys to the keyboard.
// Relies on: a TrueColor visual with 8-bit red, green and blue channels (the
// canvas words go to the server as they are); a window manager that honours
// _NET_WM_STATE for maximising, where there is one.
// Cannot: follow a change of screen size, or draw on a display of fewer colours.
//
// Two connections keep the threads apart without Xlib's own locking: the
// window thread owns the window and its events on this one, the program's
// thread draws on its own (x11_drawing.cpp).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "platform/graphics/driver.h"
#include "platform/graphics/x11/x11_drawing.h"
#include "platform/keyboard/keysym_rule.h"
#include "platform/runtime/os.h"

namespace {

const char WindowTitle[] = "Graph window application";

struct Connection {
    Display* display = nullptr;
    GC gc = nullptr;
    XImage* image = nullptr;  // a header over the canvas pixels, owned by the canvas
};

DrawingArea openArea;
Window window = 0;
Connection events;
std::thread windowThread;
int wakePipe[2] = {-1, -1};
std::atomic<bool> closing{false};

std::mutex readyLock;
std::condition_variable readyChanged;
enum class Readiness { Waiting, Ready, Failed } readiness = Readiness::Waiting;  // under readyLock
Text failure;  // why the window thread gave up; written by it before it reports Failed, read after

std::atomic<int> lastError{Success};

// Errors on a live connection (a request on a window that is already gone)
// are not worth ending the clock for; creating the window checks the last one.
int RecordError(Display*, XErrorEvent* error)
{
    lastError.store(error->error_code);
    return 0;
}

// Without a server there is nothing left to show or to read keys from; Xlib
// would exit from whichever thread noticed, so we end the process ourselves
// with one clear line, from either thread, without touching X again.
int ServerLost(Display*)
{
    // Both threads may notice at once; the second waits for the first to end us.
    static std::atomic<bool> noticed{false};
    if (noticed.exchange(true))
        for (;;)
            pause();
    // Straight to the system: a checked line would first flush the drawing,
    // under a lock this thread may already hold while repainting.
    static const char Line[] = "binclock: the connection to the X server was lost\r\n";
    OsWrite(Stream::ErrorOutput, Line, sizeof Line - 1);
    _exit(1);
}

bool HasCanvasVisual(Display* display)
{
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    return DefaultDepth(display, DefaultScreen(display)) == 24 && visual->c_class == TrueColor &&
           visual->red_mask == 0xFF0000 && visual->green_mask == 0x00FF00 && visual->blue_mask == 0x0000FF;
}

bool Attach(Connection& connection, Display* display)
{
    connection.display = display;
    connection.gc = XCreateGC(display, window, 0, nullptr);
    const Canvas& canvas = DrawingCanvas();
    connection.image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 24, ZPixmap, 0,
                                    reinterpret_cast<char*>(const_cast<std::uint32_t*>(canvas.Pixels())),
                                    static_cast<unsigned>(canvas.Width()), static_cast<unsigned>(canvas.Height()),
                                    32, canvas.Width() * 4);
    if (connection.image == nullptr)
        return false;
    // The canvas holds host-order words; Xlib swaps for a server that differs.
    const std::uint32_t probe = 1;
    connection.image->byte_order = *reinterpret_cast<const unsigned char*>(&probe) == 1 ? LSBFirst : MSBFirst;
    return true;
}

void Detach(Connection& connection)
{
    if (connection.image != nullptr) {
        connection.image->data = nullptr;  // the pixels are the canvas's
        XDestroyImage(connection.image);
    }
    if (connection.gc != nullptr)
        XFreeGC(connection.display, connection.gc);
    if (connection.display != nullptr)
        XCloseDisplay(connection.display);
    connection = Connection();
}

Atom Intern(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

Window CreateWindow(Display* display)
{
    int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = ExposureMask | KeyPressMask | StructureNotifyMask;
    Window created = XCreateWindow(display, RootWindow(display, screen), 0, 0,
                                   static_cast<unsigned>(openArea.width), static_cast<unsigned>(openArea.height), 0,
                                   CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask,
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

    XChangeProperty(display, created, Intern(display, "_NET_WM_NAME"), Intern(display, "UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(WindowTitle),
                    static_cast<int>(std::strlen(WindowTitle)));
    long pid = getpid();
    XChangeProperty(display, created, Intern(display, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    Atom deleteWindow = Intern(display, "WM_DELETE_WINDOW");
    XSetWMProtocols(display, created, &deleteWindow, 1);
    if (openArea.maximised) {
        Atom maximised[2] = {Intern(display, "_NET_WM_STATE_MAXIMIZED_VERT"),
                             Intern(display, "_NET_WM_STATE_MAXIMIZED_HORZ")};
        XChangeProperty(display, created, Intern(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(maximised), 2);
    }
    return created;
}

void SetReadiness(Readiness value)
{
    std::lock_guard<std::mutex> lock(readyLock);
    readiness = value;
    readyChanged.notify_all();
}

void Fail(const char* what, const char* detail = "")
{
    failure = Text(what);
    failure.Append(Text(detail));
    SetReadiness(Readiness::Failed);
}

void Repaint(const XExposeEvent& expose)
{
    // The server has painted the exposed area black already, and so is the
    // canvas outside what was drawn on it: only that part needs sending.
    std::lock_guard<std::mutex> lock(DrawingLock());
    PixelRect exposed{expose.x, expose.y, expose.x + expose.width - 1, expose.y + expose.height - 1};
    PixelRect stale = Intersection(exposed, DrawingCanvas().Drawn());
    if (!stale.Empty())
        XPutImage(events.display, window, events.gc, events.image, stale.left, stale.top, stale.left, stale.top,
                  static_cast<unsigned>(stale.Width()), static_cast<unsigned>(stale.Height()));
}

void HandleEvent(XEvent& event, Atom deleteWindow)
{
    switch (event.type) {
    case Expose:
        Repaint(event.xexpose);
        break;
    case MapNotify:
        SetReadiness(Readiness::Ready);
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

void RunWindow(Display* display)
{
    Atom deleteWindow = Intern(display, "WM_DELETE_WINDOW");
    pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    while (!closing.load()) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            HandleEvent(event, deleteWindow);
        }
        if (closing.load())
            break;
        poll(watched, 2, -1);
    }
    XDestroyWindow(display, window);
    XSync(display, False);
}

void WindowThread(Display* display)
{
    events.display = display;
    lastError.store(Success);
    Window created = CreateWindow(display);
    XSync(display, False);
    if (lastError.load() != Success) {
        char reason[80];
        XGetErrorText(display, lastError.load(), reason, sizeof reason);
        Fail("cannot create the window: ", reason);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(readyLock);
        window = created;
    }
    if (!Attach(events, display)) {
        Fail("cannot create the window's image");
        return;
    }
    XMapWindow(display, window);
    XFlush(display);
    RunWindow(display);
}

// Asks the window thread to destroy the window and end, and waits for it.
void StopWindowThread()
{
    closing.store(true);
    char wake = 1;
    while (write(wakePipe[1], &wake, 1) < 0 && errno == EINTR) {
    }
    windowThread.join();
    Detach(events);
    close(wakePipe[0]);
    close(wakePipe[1]);
    window = 0;
}

bool OpenWindow(const DrawingArea& area, Text& whyNot)
{
    XSetErrorHandler(RecordError);
    XSetIOErrorHandler(ServerLost);
    openArea = area;
    Display* eventDisplay = XOpenDisplay(nullptr);
    if (eventDisplay == nullptr) {
        DisplayUnreachable(whyNot);
        return false;
    }
    if (!HasCanvasVisual(eventDisplay)) {
        whyNot = Text("the display has no 24-bit TrueColor visual");
        XCloseDisplay(eventDisplay);
        return false;
    }
    if (pipe2(wakePipe, O_CLOEXEC) != 0) {
        whyNot = Text("cannot make a pipe for the window thread");
        XCloseDisplay(eventDisplay);
        return false;
    }

    closing.store(false);
    readiness = Readiness::Waiting;
    windowThread = std::thread(WindowThread, eventDisplay);
    {
        // A window manager that never maps the window must not hold the
        // program at the door; the window exists and is drawn on regardless.
        std::unique_lock<std::mutex> lock(readyLock);
        readyChanged.wait_for(lock, std::chrono::seconds(5), [] { return readiness != Readiness::Waiting; });
        if (readiness == Readiness::Waiting && window != 0)
            readiness = Readiness::Ready;
    }
    if (readiness == Readiness::Failed) {
        StopWindowThread();
        whyNot = failure;
        return false;
    }
    if (readiness != Readiness::Ready || !AttachDrawing(static_cast<std::uint32_t>(window), whyNot)) {
        StopWindowThread();
        return false;
    }
    return true;
}

void CloseWindow()
{
    DetachDrawing();
    StopWindowThread();
}

}  // namespace

extern const WindowDriver X11Driver{"X11", MeasureX11Screen, OpenWindow, ShowOnX11, FlushX11, CloseWindow};
