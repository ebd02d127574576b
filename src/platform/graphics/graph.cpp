// The graphics operations: their state, their pixels in the canvas, and
// each change handed to the window driver as soon as it is drawn.
#include "platform/graphics/graph.h"

#include <cstddef>
#include <cstdint>

#include "platform/graphics/canvas.h"
#include "platform/graphics/driver.h"
#include "platform/graphics/driver_list.h"
#include "platform/graphics/fill_patterns.h"
#include "platform/graphics/font8x8.h"
#include "platform/graphics/palette.h"
#include "platform/graphics/window_geometry.h"
#include "platform/runtime/runtime.h"

namespace {

constexpr std::uint32_t GlyphRgb = 0xFFFFFF;  // glyphs are stamped pure white, whatever the colour
const char WindowTitle[] = "Graph window application";
const char AppId[] = "binclock-desktop";

struct GraphState {
    std::uint16_t color = White;
    std::uint16_t bkColor = Black;
    std::uint16_t fillPattern = SolidFill;
    std::uint16_t fillColor = MaxColor;
    int currentX = 0;
    int currentY = 0;
};

WindowDescription window{WindowTitle, AppId, {}};  // its area taken from the geometry as each window opens
// Written by the driver's reports: at platform start and before a window
// thread runs on the program's thread, then under the drawing lock.
WindowGeometry geometry;
PictureExtent picture{1, 1};  // the program's, told at platform start; then only read
const WindowDriver* driver = nullptr;  // chosen at platform start; null when no display could be reached
// What has a destructor is made on the heap and never destroyed: an exit
// table run while a window thread still draws, or after the system ended it
// holding the lock, must neither free the canvas nor wait (window_thread.cpp).
Reason& unreachable = *new Reason;  // why no driver was chosen
Canvas& canvas = *new Canvas;
std::mutex& drawingLock = *new std::mutex;
GraphState state;
bool graphicsMode = false;
std::int16_t result = grOk;

void RequireGraphicsMode()
{
    if (graphicsMode)
        return;
    WriteLine(Stream::ErrorOutput,
              Text("Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)"));
    Halt(1);
}

PixelRect Ordered(int x1, int y1, int x2, int y2)
{
    return {x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1};
}

// The visible part of a block: the viewport is the whole drawing area, whose
// size the window's geometry may change. Drawing lock held.
PixelRect Clipped(const PixelRect& rect)
{
    return Intersection(rect, canvas.Bounds());
}

// Called with the lock held, after the pixels are in the canvas.
void Show(const DrawnShape& shape)
{
    if (shape.rect.Empty())
        return;
    canvas.NoteDrawn(shape.rect);
    driver->show(shape);
}

void ShowPixels(const PixelRect& rect)
{
    DrawnShape shape;
    shape.rect = rect;
    Show(shape);
}

void ShowSolid(const PixelRect& rect, std::uint32_t rgb)
{
    DrawnShape shape;
    shape.kind = DrawnShape::Kind::Solid;
    shape.rect = rect;
    shape.rgb = rgb;
    Show(shape);
}

void ReportWindowFailure(const Reason& reason)
{
    if (reason.Length() == 0)
        return;
    Reason line("Window creation failed: ");
    line.Append(reason);
    WriteLine(Stream::ErrorOutput, line);
}

// Whatever was drawn goes to the screen: the runtime asks before each line and each pause.
void FlushGraphics()
{
    if (!graphicsMode)
        return;
    std::lock_guard<std::mutex> lock(drawingLock);
    driver->flush();
}

// The off-screen copy is the program's one large allocation: a small limit on
// memory (ulimit -v) meets it first, and without this line the only word would
// be that graphics mode never began. A size no address space holds is said as
// such, not as a shortage of memory.
Text NoRoomForCanvas()
{
    const DrawingArea& area = geometry.area;
    const unsigned long long bytes = 4ULL * static_cast<unsigned>(area.width) * static_cast<unsigned>(area.height);
    Text reason(bytes > static_cast<unsigned long long>(PTRDIFF_MAX) ? "no address space for the off-screen copy of the "
                                    : "not enough memory for the off-screen copy of the ");
    Text number;
    Str(area.width, number);
    reason.Append(number);
    reason.Append(Text(" x "));
    Str(area.height, number);
    reason.Append(number);
    reason.Append(Text(" drawing area"));
    return reason;
}

void FillPatterned(const PixelRect& area)
{
    std::uint32_t fill = PaletteRgb(static_cast<std::uint8_t>(state.fillColor));
    std::uint32_t background = PaletteRgb(static_cast<std::uint8_t>(state.bkColor));
    if (state.fillPattern == SolidFill) {
        canvas.FillRect(area, fill);
        return;
    }
    const std::uint8_t* mask = FillPatterns[state.fillPattern];
    for (int y = area.top; y <= area.bottom; ++y)
        for (int x = area.left; x <= area.right; ++x)
            canvas.SetPixel(x, y, (mask[y & 7] & (0x80 >> (x & 7))) ? fill : background);
}

}  // namespace

const Canvas& DrawingCanvas()
{
    return canvas;
}

std::mutex& DrawingLock()
{
    return drawingLock;
}

void StartGraphics(const PictureExtent& programPicture)
{
    picture = programPicture;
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
    SetFlushHook(FlushGraphics);
}

// A new drawing area takes effect in the canvas at once where there is one;
// where there is no room for it, the canvas keeps its size and the window
// shows what it can of it.
const WindowGeometry& Decided(const WindowGeometry& next)
{
    geometry = next;
    if (canvas.Width() > 0 && !canvas.Resize(next.area.width, next.area.height)) {
        geometry.area.width = canvas.Width();
        geometry.area.height = canvas.Height();
    }
    return geometry;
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

int DesktopScaleChanged(double desktopScale)
{
    const ScreenRoom& monitor = geometry.monitor;
    return BlockScale(monitor.width, monitor.height, desktopScale, picture);
}

void StopGraphics()
{
    // On the normal way out the program has closed graphics itself. A
    // run-time error, or a program that ends without CloseGraph, leaves the
    // window open: close it, so that its thread ends before the process does.
    if (graphicsMode)
        CloseGraph();
}

void DetectGraph(std::int16_t& graphDriver, std::int16_t& graphMode)
{
    graphDriver = D8bit;
    graphMode = DetectedMode;
}

void InitGraph(std::int16_t& graphDriver, std::int16_t& graphMode, const Text& /*pathToDriver*/)
{
    // No driver or font files exist to load; the path is accepted and ignored.
    if (graphDriver == Detect)
        DetectGraph(graphDriver, graphMode);
    if (graphDriver != D8bit) {
        result = grInvalidDriver;
        graphDriver = grInvalidDriver;
        return;
    }
    if (graphMode != DetectedMode) {
        result = grInvalidMode;
        return;
    }
    if (graphicsMode)
        CloseGraph();
    if (driver == nullptr) {
        ReportWindowFailure(unreachable);
        result = grError;
        return;
    }
    window.area = geometry.area;
    if (!canvas.Allocate(window.area.width, window.area.height)) {
        ReportWindowFailure(NoRoomForCanvas());
        result = grNoLoadMem;
        return;
    }
    state = GraphState();
    Reason whyNot;
    if (!driver->openWindow(window, whyNot)) {
        ReportWindowFailure(whyNot);
        canvas.Release();
        result = grError;
        return;
    }
    graphicsMode = true;
    result = grOk;
}

void CloseGraph()
{
    if (!graphicsMode)
        return;
    driver->closeWindow();
    graphicsMode = false;
    std::lock_guard<std::mutex> lock(drawingLock);
    canvas.Release();
}

std::int16_t GraphResult()
{
    std::int16_t last = result;
    result = grOk;
    return last;
}

void SetFillStyle(std::uint16_t pattern, std::uint16_t color)
{
    if (pattern > UserFill || color > MaxColor) {
        result = grError;
        return;
    }
    state.fillPattern = pattern;
    state.fillColor = color;
}

void ClearDevice()
{
    RequireGraphicsMode();
    std::lock_guard<std::mutex> lock(drawingLock);
    // The window matches the canvas, so it too needs clearing only where the
    // canvas was drawn on.
    PixelRect cleared = canvas.ClearDrawn();
    if (!cleared.Empty()) {
        DrawnShape shape;
        shape.kind = DrawnShape::Kind::Solid;
        shape.rect = cleared;
        shape.rgb = 0;  // the canvas's background, which ClearDrawn restored
        shape.blanksCanvas = true;
        Show(shape);
    }
    state.currentX = 0;
    state.currentY = 0;
}

void OutTextXY(std::int16_t x, std::int16_t y, const Text& text)
{
    RequireGraphicsMode();
    std::lock_guard<std::mutex> lock(drawingLock);
    const int startX = x;
    const int startY = y;
    const PixelRect viewport = canvas.Bounds();
    if (startX < viewport.left || startX > viewport.right || startY < viewport.top || startY > viewport.bottom)
        return;
    PixelRect line = Clipped({x, y, x + 8 * text.Length() - 1, y + 7});
    if (line.Empty())
        return;
    // The glyph bits also go to the driver as a mask, so that it may send
    // bits rather than pixels.
    std::uint8_t mask[8 * Text::Capacity] = {};
    const int maskStride = (line.Width() + 7) / 8;
    for (int i = 0; i < text.Length(); ++i) {
        const std::uint8_t* glyph = Font8x8[static_cast<std::uint8_t>(text.At(i + 1))];
        int cellX = startX + 8 * i;
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column) {
                int px = cellX + column;
                int py = startY + row;
                if ((glyph[row] & (0x80 >> column)) && px >= line.left && px <= line.right &&
                    py >= line.top && py <= line.bottom) {
                    canvas.SetPixel(px, py, GlyphRgb);
                    int maskX = px - line.left;
                    mask[(py - line.top) * maskStride + maskX / 8] |= static_cast<std::uint8_t>(0x80 >> (maskX & 7));
                }
            }
    }
    DrawnShape shape;
    shape.kind = DrawnShape::Kind::Stencil;
    shape.rect = line;
    shape.rgb = GlyphRgb;
    shape.mask = mask;
    shape.maskStride = maskStride;
    Show(shape);
}

void Bar(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2)
{
    RequireGraphicsMode();
    std::lock_guard<std::mutex> lock(drawingLock);
    PixelRect area = Clipped(Ordered(x1, y1, x2, y2));
    if (area.Empty())
        return;
    FillPatterned(area);
    if (state.fillPattern == SolidFill)
        ShowSolid(area, PaletteRgb(static_cast<std::uint8_t>(state.fillColor)));
    else
        ShowPixels(area);
}

void Rectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2)
{
    RequireGraphicsMode();
    std::lock_guard<std::mutex> lock(drawingLock);
    PixelRect box = Ordered(x1, y1, x2, y2);
    // Four edges that meet without overlap, so each border pixel is drawn once.
    const PixelRect edges[4] = {
        {box.left, box.top, box.right - 1, box.top},
        {box.left, box.top + 1, box.left, box.bottom},
        {box.right, box.top, box.right, box.bottom - 1},
        {box.left + 1, box.bottom, box.right, box.bottom},
    };
    std::uint32_t rgb = PaletteRgb(static_cast<std::uint8_t>(state.color));
    for (const PixelRect& edge : edges) {
        PixelRect visible = Clipped(edge);
        if (visible.Empty())
            continue;
        canvas.FillRect(visible, rgb);
        ShowSolid(visible, rgb);
    }
}

std::int16_t GetMaxX()
{
    std::lock_guard<std::mutex> lock(drawingLock);
    return static_cast<std::int16_t>(geometry.area.width - 1);
}

std::int16_t GetMaxY()
{
    std::lock_guard<std::mutex> lock(drawingLock);
    return static_cast<std::int16_t>(geometry.area.height - 1);
}

std::int16_t GetX()
{
    return static_cast<std::int16_t>(state.currentX);
}

std::int16_t GetY()
{
    return static_cast<std::int16_t>(state.currentY);
}

std::uint16_t GetColor()
{
    return state.color;
}

std::uint16_t GetBkColor()
{
    return state.bkColor;
}

void GetFillSettings(std::uint16_t& pattern, std::uint16_t& color)
{
    pattern = state.fillPattern;
    color = state.fillColor;
}
