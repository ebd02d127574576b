// The driver host: chooses the window driver at platform start and serves
// the drivers (driver.h): the canvas, the drawing lock and the geometry record.
#include "platform/graphics/driver_host.h"

#include "platform/graphics/driver_list.h"
#include "platform/graphics/window_geometry.h"

namespace {

// The graphics library's own title, the same for every program on it.
const char WindowTitle[] = "Graph window application";

// What has a destructor is made on the heap and never destroyed: an exit
// table run while a window thread still draws, or after the system ended it
// holding the lock, must neither free the canvas nor wait (window_thread.cpp).

// Set at platform start on the program's thread; then only read.
const WindowDriver* driver = nullptr;  // null when no display could be reached
Reason& unreachable = *new Reason;     // why no driver was chosen
PictureExtent picture{1, 1};           // the program's
WindowDescription window{WindowTitle, "", {}};  // its area taken from the geometry as each window opens
// Written by the driver's reports: at platform start and before a window
// thread runs on the program's thread, then under the drawing lock.
WindowGeometry geometry;

// A new drawing area takes effect in the canvas at once where there is one;
// where there is no room for it, the canvas keeps its size and the window
// shows what it can of it.
const WindowGeometry& Decided(const WindowGeometry& next)
{
    geometry = next;
    Canvas& canvas = HostCanvas();
    if (canvas.Width() > 0 && !canvas.Resize(next.area.width, next.area.height)) {
        geometry.area.width = canvas.Width();
        geometry.area.height = canvas.Height();
    }
    return geometry;
}

}  // namespace

void ChooseDriver(const ProgramWindow& program)
{
    picture = program.picture;
    window.appId = program.appId;
    driver = nullptr;
    unreachable.Clear();
    for (const WindowDriver* const* candidate = WindowDrivers; *candidate != nullptr; ++candidate) {
        Reason whyNot;
        ScreenRoom room;
        if ((*candidate)->prepare(room, whyNot)) {
            driver = *candidate;
            geometry = OnMonitor(WindowGeometry(), room, picture);
            break;
        }
        if (unreachable.Length() > 0)
            unreachable.Append("; ");
        unreachable.Append(whyNot);
    }
}

const WindowDriver* ChosenDriver()
{
    return driver;
}

const Reason& WhyNoDriver()
{
    return unreachable;
}

const WindowDescription& WindowToOpen()
{
    window.area = geometry.area;
    return window;
}

// The canvas and the lock are made at their first use, whichever file's
// start asks first, and never destroyed (above); drawn under the drawing lock.
Canvas& HostCanvas()
{
    static Canvas& canvas = *new Canvas;
    return canvas;
}

const Canvas& DrawingCanvas()
{
    return HostCanvas();
}

std::mutex& DrawingLock()
{
    static std::mutex& drawingLock = *new std::mutex;
    return drawingLock;
}

const WindowGeometry& ReportMonitor(const ScreenRoom& monitor)
{
    return Decided(OnMonitor(geometry, monitor, picture));
}

const WindowGeometry& ReportWindowSize(WindowSize given)
{
    return Decided(Resized(geometry, given, picture));
}

const WindowGeometry& CurrentGeometry()
{
    return geometry;
}
