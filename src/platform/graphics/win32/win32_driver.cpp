// The window driver for Windows, on the window manager and GDI.
// Relies on: GDI converting 32-bit 0x00RRGGBB DIB pixels to whatever the
// display holds; drawing on a window through a DC from a thread other than the
// window's own without any message passing between the two; GDI running a
// thread's batched calls when that thread calls GdiFlush ("GdiFlush
// function"), which the program's thread does before it gives its DC back.
// Cannot: keep drawing once the user has closed the window (drawing then
// reaches nothing); give the window the icons of another DPI than the one it
// opened at; shrink a normal window that a monitor's change left larger than
// its new room (the drawing area follows the window's size, and Windows moves
// a window off a monitor that went).
//
// Icons ("LoadImageW function"): LR_SHARED "finds the first image in the cache
// with the requested resource name, regardless of the size requested", so two
// shared loads of one icon at two sizes give the first one twice, and Windows
// would shrink the big icon for the title bar. Each icon is loaded on its own
// at its system metric instead, and destroyed once the class is gone.
//
// Scale: the manifest (packaging/windows) declares the program aware of each
// monitor's DPI, so Windows does not stretch its window; it draws every canvas
// pixel as a whole s x s block itself, s the block scale the core hands it
// (window_geometry.h) from the DPI. Which DPI, and the sizes there, are
// dpi_rule.h's, which also says what Windows promises of each DPI function:
// prepare measures at the DPI of the primary monitor, an estimate, since
// CreateWindowEx promises no monitor for CW_USEDEFAULT; with
// GetSystemMetricsForDpi where Windows 10 1607 and later have it and the frame
// unscaled where they do not; a window that lands on another monitor or at
// another DPI is resized at once.
//
// Monitors: the core keeps the window's geometry (driver.h); the driver
// reports each monitor the window is on and each size Windows gives it
// (WM_SIZE, once the window is shown, not while minimised), and reads the
// block scale back from the core's record rather than keep its own copy, so a
// report made inside another (a WM_DPICHANGED that SetWindowPos sends) is
// never overwritten by the outer one's older answer. A monitor is measured by
// GetMonitorInfo ("MONITORINFO structure": rcMonitor the monitor, rcWork its
// work area, both in virtual-screen coordinates, physical pixels to an aware
// program) at the window's DPI: its room is size_rule.h's, a maximised
// window's client area taken as the work area less a caption, which is what
// SM_CYFULLSCREEN measures on the primary monitor but no page promises of
// another. Which monitor: MonitorFromWindow's, the one the window overlaps
// most ("MonitorFromWindow function"), after a move (WM_MOVE) and after
// WM_DISPLAYCHANGE ("sent to all windows when the display resolution has
// changed") or a work area's change (WM_SETTINGCHANGE, SPI_SETWORKAREA);
// MonitorFromRect's of the suggested rectangle on WM_DPICHANGED. No page says
// whether a move's WM_DPICHANGED comes before or after its WM_MOVE: where the
// window's DPI can be asked (GetDpiForWindow) the move reports the monitor at
// it and WM_DPICHANGED reports again; before that (8.1 to 10 1511) a move onto
// a monitor of another DPI waits for WM_DPICHANGED.
//
// WM_DPICHANGED ("WM_DPICHANGED message", per-monitor aware windows only,
// Windows 8.1 and later) says when the window's DPI changes and suggests its
// new rectangle, which the window takes as it is: "the current DPI for a
// window always equals the last DPI sent by WM_DPICHANGED". From Windows 10
// 1703 (per-monitor v2 only) WM_GETDPISCALEDSIZE comes first with the window's
// pending size ("after a user-initiated move or a call to SetWindowPos",
// which during a sizing is not its size now) for the program to scale "as if
// the window were to switch to this DPI"; the page gives it for scaling "non-
// linearly", not for placing. The driver scales its client area to the new
// DPI and frames it at that DPI. The message names no monitor, and while the
// user drags, MonitorFromWindow still names the monitor being left (measured
// on Windows 11 by winit's pull request 4704); the monitor it goes to is known
// first from WM_DPICHANGED's suggested rectangle. So a normal window that
// arrives larger than that monitor's work area is held within it there, or
// where the user is moving it (WM_ENTERSIZEMOVE), once the move ends
// (WM_EXITSIZEMOVE), never mid-drag, where a changed rectangle would pull the
// window from under the cursor. Before 1703 the suggestion is the old size
// scaled linearly, frame and all. Windows 10 1607 scales the caption and frame
// of a window that is aware of each monitor's DPI only in the first version
// of that awareness (1607 knows no other) when EnableNonClientDpiScaling is
// called in its WM_NCCREATE ("EnableNonClientDpiScaling function"); from 1703
// the manifest's PerMonitorV2 does that itself. Every function newer than
// Vista, and shcore's and imm32's, is looked up at run time, since the program
// also runs on Vista and imports only KERNEL32, USER32, GDI32 and msvcrt. What
// it does not: how an older Windows or Wine treats the manifest's newer
// elements is theirs: Wine reads dpiAware and reports its prefix's LogPixels to
// an aware program. The tests move the window only between monitors at the
// prefix's one LogPixels, so they run none of this paragraph's DPI changes.
//
// The end of the session ("SetConsoleCtrlHandler function": the console's
// handler gives a console program the notice WM_QUERYENDSESSION gives a
// window, with "no guarantee" of order between the two): the window leaves
// WM_QUERYENDSESSION and WM_ENDSESSION to DefWindowProc, which agrees, since
// the clock keeps nothing; the process then ends with the session.
//
// Drawing DC ("GetDC function"): "because the common device context is from
// the cache, the application must always release the device context as soon
// as possible after drawing", and ReleaseDC "must be called from the same
// thread that called GetDC". The program's thread therefore takes a common DC
// of the window at its first drawing after a flush and gives it back in the
// flush, under the drawing lock, so a DC is out only for the few drawings of
// one line. Not CS_OWNDC: the window's one private DC would also be the one
// BeginPaint hands the window thread, so two threads would draw through one
// DC. The common DC is not the DC that BeginPaint hands the window thread, so
// a repaint's clipping never reaches the program's drawing. The window thread
// forgets the window under that same lock when it goes (WM_DESTROY) and waits
// there for a DC still out to come back, which the program's thread does at
// its next flush (before its next line or pause) or as it closes the window:
// the DC is always given back before its window goes, by the thread that got
// it, and the program's thread never draws through a dead handle.
//
// The first show ("ShowWindow function", show_rule.h): Windows may show the
// window as the launcher's STARTUPINFO says instead of as asked; the driver
// opens it as the program promises, or minimised where the launcher asked for
// that, and looks again after the first ShowWindow. Cannot: keep that first
// state unseen where Windows took the launcher's command (a restored window
// for a moment before it is maximised); no page offers a first show that
// Windows will not replace.
//
// Waking the window thread ("PostMessageW function"): posting fails where the
// queue holds its limit of posted messages (10,000 by default); the window
// thread drains its queue, so Wake tries again, a little later, until the
// message is in or the window is gone, rather than leave StopWindowThread
// waiting for a request that never came.
//
// Input methods ("ImmGetVirtualKey function"): the real key behind
// VK_PROCESSKEY can be had only "before TranslateMessage is called in its own
// message loop". The driver's loop asks it there. A modal loop (moving or
// sizing the window, the system menu) runs its own TranslateMessage, so a
// VK_PROCESSKEY dispatched inside one meets an unknown real key, which the
// key rule counts as it counts every such key (win32_key_rule.h). Deliberate:
// those loops take the keyboard for themselves, so such a key is rare, and it
// most likely types a character; guessing the key from the message's scan
// code would lean on what no page promises of an input method's messages.
//
// What the tests under Wine cannot show, since Wine forgives it: its msvcrt
// runs no exit table at ExitProcess, so a static destructor that would end
// the program in std::terminate on Windows passes there (the tests' probe
// leaves by exit() instead, os.cpp); its default console handler ends a
// program with code 0 (measured), where no page names the code of Windows'
// own; its monitors in the tests share one DPI; it frames windows without
// SM_CXPADDEDBORDER (size_rule.h).
//
// The window thread owns the window, its message loop and its repainting.
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/graphics/canvas_blocks.h"
#include "platform/graphics/driver.h"
#include "platform/graphics/window_geometry.h"
#include "platform/graphics/window_thread.h"
#include "platform/graphics/win32/dpi_rule.h"
#include "platform/graphics/win32/show_rule.h"
#include "platform/graphics/win32/size_rule.h"
#include "platform/keyboard/win32_key_rule.h"
#include "platform/runtime/win32/system_library.h"

namespace {

// Asks the window to go; a window message rather than a thread message, so
// that a modal loop (the user moving the window) cannot swallow it.
constexpr UINT EndMessage = WM_APP + 1;
// Sent to a window aware of each monitor's DPI when its DPI changes.
constexpr UINT DpiChangedMessage = 0x02E0;
// Sent before it, from Windows 10 1703, to ask for the window's size at the new DPI.
constexpr UINT DpiScaledSizeMessage = 0x02E4;
// As the headers of later Windows versions define them.
constexpr int PaddedBorderMetric = 92;  // SM_CXPADDEDBORDER
constexpr int EffectiveDpi = 0;         // MDT_EFFECTIVE_DPI
constexpr UINT VirtualKeyToCharacter = 2;  // MAPVK_VK_TO_CHAR
const HANDLE PerMonitorAwareV1 = reinterpret_cast<HANDLE>(-3);  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE
// Canvas blocks put on the window by one call at most, so that a repaint of a
// large window at a large scale needs no buffer of its size.
constexpr long BlockStripPixels = 1 << 16;

// Written by prepare and openWindow on the program's thread before the
// window thread starts, then only read.
WindowDescription description;
unsigned measuredDpi = StandardDpi;  // the DPI the room was measured at
ScreenMetrics measured;              // the metrics at that DPI
// Owner: the window thread, which sets it once the window exists and clears
// it when the window goes. Lock: the drawing lock.
HWND window = nullptr;   // null once the window is going away
// Owner: the program's thread, which takes the DC at its first drawing after a
// flush and gives it back in the flush; `dcWindow` is the window it belongs
// to. Lock: the drawing lock, for both. `dcGivenBack` is told, under that
// lock, each time the DC is given back.
// What has a destructor is made on the heap and never destroyed, so that no
// exit table runs a destructor that waits or frees while the window thread
// may still hold what it needs (window_thread.cpp says why).
HDC drawingDc = nullptr;
HWND dcWindow = nullptr;
std::condition_variable& dcGivenBack = *new std::condition_variable;
// A strip of canvas pixels as blocks; under the drawing lock.
std::vector<std::uint32_t>& blocks = *new std::vector<std::uint32_t>;
// Owner: the window thread, no lock. The class's icons, from its registration
// until it is unregistered.
HICON bigIcon = nullptr;
HICON smallIcon = nullptr;
// The key behind the message being dispatched, where an input method took it.
RealKey processedKey;
// Owner: the window thread, no lock. The monitor last reported to the core,
// null before the window exists; a move onto another one is told at once.
HMONITOR reportedMonitor = nullptr;
// Owner: the window thread, no lock. The user is moving or sizing the window
// (between WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE).
bool inMoveLoop = false;

// The functions the driver looks up at run time; each null where this
// Windows lacks it.
struct LateFunctions {
    UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;                                     // 10 1607
    int(WINAPI* getSystemMetricsForDpi)(int, UINT) = nullptr;                          // 10 1607
    BOOL(WINAPI* enableNonClientDpiScaling)(HWND) = nullptr;                           // 10 1607
    HANDLE(WINAPI* getWindowDpiAwarenessContext)(HWND) = nullptr;                      // 10 1607
    BOOL(WINAPI* areDpiAwarenessContextsEqual)(HANDLE, HANDLE) = nullptr;              // 10 1607
    HRESULT(WINAPI* getDpiForMonitor)(HMONITOR, int, UINT*, UINT*) = nullptr;          // shcore, 8.1
    UINT(WINAPI* immGetVirtualKey)(HWND) = nullptr;                                    // imm32
};

// Looked up once, on the program's thread in prepare, before the window thread starts.
const LateFunctions& Late()
{
    static const LateFunctions late = [] {
        LateFunctions found;
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        found.getDpiForWindow = SystemFunction<decltype(found.getDpiForWindow)>(user32, "GetDpiForWindow");
        found.getSystemMetricsForDpi =
            SystemFunction<decltype(found.getSystemMetricsForDpi)>(user32, "GetSystemMetricsForDpi");
        found.enableNonClientDpiScaling =
            SystemFunction<decltype(found.enableNonClientDpiScaling)>(user32, "EnableNonClientDpiScaling");
        found.getWindowDpiAwarenessContext =
            SystemFunction<decltype(found.getWindowDpiAwarenessContext)>(user32, "GetWindowDpiAwarenessContext");
        found.areDpiAwarenessContextsEqual =
            SystemFunction<decltype(found.areDpiAwarenessContextsEqual)>(user32, "AreDpiAwarenessContextsEqual");
        found.getDpiForMonitor =
            SystemFunction<decltype(found.getDpiForMonitor)>(SystemLibrary(L"shcore.dll"), "GetDpiForMonitor");
        found.immGetVirtualKey =
            SystemFunction<decltype(found.immGetVirtualKey)>(SystemLibrary(L"imm32.dll"), "ImmGetVirtualKey");
        return found;
    }();
    return late;
}

// The system DPI: the one DPI of Windows before 8.1, and the one GetSystemMetrics answers at.
unsigned SystemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : 0;
}

// The DPI the window is drawn at; before it exists (null), the DPI of the
// monitor it opens on.
unsigned DpiOf(HWND hwnd)
{
    const LateFunctions& late = Late();
    const DpiQuestions ask =
        DpiToAsk({hwnd != nullptr, late.getDpiForWindow != nullptr, late.getDpiForMonitor != nullptr});
    DpiAnswers answers;
    if (ask.window)
        answers.window = late.getDpiForWindow(hwnd);
    if (ask.monitor) {
        HMONITOR monitor = hwnd != nullptr ? MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST)
                                           : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        UINT x = 0;
        UINT y = 0;
        if (monitor != nullptr && SUCCEEDED(late.getDpiForMonitor(monitor, EffectiveDpi, &x, &y)))
            answers.monitor = x;
    }
    answers.system = SystemDpi();
    return ChooseDpi(answers);
}

// The screen's metrics with the sizes that follow the DPI at `dpi`.
ScreenMetrics MeasureAt(unsigned dpi)
{
    ScreenMetrics metrics;
    metrics.fullScreenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
    metrics.fullScreenHeight = GetSystemMetrics(SM_CYFULLSCREEN);
    metrics.screenWidth = GetSystemMetrics(SM_CXSCREEN);
    metrics.screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const int frameMetrics[] = {SM_CXFRAME, SM_CYFRAME, PaddedBorderMetric, SM_CYCAPTION,
                                SM_CXICON, SM_CYICON, SM_CXSMICON, SM_CYSMICON};
    int atSystem[8];
    int atDpi[8];
    const auto forDpi = Late().getSystemMetricsForDpi;
    for (int i = 0; i < 8; ++i) {
        atSystem[i] = GetSystemMetrics(frameMetrics[i]);
        atDpi[i] = forDpi != nullptr ? forDpi(frameMetrics[i], dpi) : 0;
    }
    auto frame = [](const int (&values)[8]) {
        return FrameMetrics{values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]};
    };
    metrics.frame = frame(atSystem);
    const FrameMetrics answered = frame(atDpi);
    const FrameMetrics frameAtDpi = FrameAtDpi(metrics.frame, SystemDpi(), dpi, forDpi != nullptr ? &answered : nullptr);
    return MetricsWithFrame(metrics, frameAtDpi);
}

// Windows 10 1607 scales the frame and caption of a window of the first
// per-monitor awareness only when asked here; later awareness does it itself.
void ScaleNonClientArea(HWND hwnd)
{
    const LateFunctions& late = Late();
    if (late.enableNonClientDpiScaling == nullptr || late.getWindowDpiAwarenessContext == nullptr ||
        late.areDpiAwarenessContextsEqual == nullptr)
        return;
    if (late.areDpiAwarenessContextsEqual(late.getWindowDpiAwarenessContext(hwnd), PerMonitorAwareV1))
        late.enableNonClientDpiScaling(hwnd);
}

// The work area and the whole of `monitor`; false where Windows cannot tell them.
bool MeasureMonitor(HMONITOR monitor, MonitorArea& area)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info))
        return false;
    area = {info.rcWork.right - info.rcWork.left, info.rcWork.bottom - info.rcWork.top,
            info.rcMonitor.right - info.rcMonitor.left, info.rcMonitor.bottom - info.rcMonitor.top};
    return true;
}

// Window thread, no lock: the window is on `monitor` at `dpi` now. The core
// decides the drawing area and the block scale there; what it decided is read
// from its record, so no answer of an earlier report can outlive a later one.
void ReportMonitorOf(HMONITOR monitor, unsigned dpi)
{
    MonitorArea area;
    if (!MeasureMonitor(monitor, area))
        return;
    const ScreenRoom room = Win32MonitorRoom(area, MeasureAt(dpi).frame, dpi);
    reportedMonitor = monitor;
    std::lock_guard<std::mutex> lock(DrawingLock());
    ReportMonitor(room);
}

// Window thread, no lock: a move that put the window on another monitor.
// Where only GetDpiForMonitor tells a monitor's DPI (8.1 to 10 1511), a move
// onto one of another DPI waits for WM_DPICHANGED, which tells both. Where
// GetDpiForWindow exists, the monitor is reported at the window's DPI; one of
// another DPI then gets its WM_DPICHANGED, before or after this WM_MOVE, and
// the record keeps that last report, at the new DPI.
void FollowMove(HWND hwnd)
{
    HMONITOR now = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
    if (now == reportedMonitor)
        return;
    const LateFunctions& late = Late();
    const unsigned dpi = DpiOf(hwnd);
    const DpiQuestions ask = DpiToAsk({true, late.getDpiForWindow != nullptr, late.getDpiForMonitor != nullptr});
    UINT x = 0;
    UINT y = 0;
    if (ask.monitor && SUCCEEDED(late.getDpiForMonitor(now, EffectiveDpi, &x, &y)) && x != dpi)
        return;
    ReportMonitorOf(now, dpi);
}

// Window thread, no lock: a normal window larger than the work area of the
// monitor last reported is made to fit it, once no move or size loop runs.
void FitToMonitor(HWND hwnd)
{
    if (inMoveLoop || IsZoomed(hwnd) || IsIconic(hwnd))
        return;
    MonitorArea area;
    RECT rect;
    if (!MeasureMonitor(reportedMonitor, area) || !GetWindowRect(hwnd, &rect))
        return;
    const WindowSize now{rect.right - rect.left, rect.bottom - rect.top};
    const WindowSize fitted = WithinWorkArea(now, area);
    if (fitted.width != now.width || fitted.height != now.height)
        SetWindowPos(hwnd, nullptr, 0, 0, fitted.width, fitted.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The key an input method took, asked before TranslateMessage, after which
// ImmGetVirtualKey answers only VK_PROCESSKEY.
RealKey RealKeyOf(HWND hwnd)
{
    const LateFunctions& late = Late();
    const UINT virtualKey = late.immGetVirtualKey != nullptr ? late.immGetVirtualKey(hwnd) : VK_PROCESSKEY;
    if (virtualKey == 0 || virtualKey == VK_PROCESSKEY)
        return {};
    // The top bit marks a dead accent, which types nothing by itself.
    const UINT character = MapVirtualKeyW(virtualKey, VirtualKeyToCharacter);
    return {virtualKey, (character & 0x7FFFFFFF) != 0 && (character & 0x80000000) == 0};
}

// Window pixels per canvas pixel, each way, as the core decided it last.
// Drawing lock held.
int Block()
{
    return CurrentGeometry().area.scale;
}

// The canvas pixels under a block of window pixels. Drawing lock held.
PixelRect CanvasPart(const RECT& rect)
{
    return CanvasRectUnder({rect.left, rect.top, rect.right - 1, rect.bottom - 1}, Block());
}

// Copies a block of the canvas to its place on the window, each pixel a
// whole block, in strips of a few rows. Called with the drawing lock held.
void BlitBlocks(HDC dc, const PixelRect& visible)
{
    const Canvas& canvas = DrawingCanvas();
    const int scale = Block();
    const int width = visible.Width() * scale;
    const int rowsPerStrip = static_cast<int>(std::max(1L, BlockStripPixels / (static_cast<long>(width) * scale)));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    for (int top = visible.top; top <= visible.bottom; top += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, visible.bottom - top + 1);
        const int height = rows * scale;
        blocks.resize(static_cast<size_t>(width) * height);
        CopyCanvasBlocks(canvas, {visible.left, top, visible.right, top + rows - 1},
                         {blocks.data(), width, height, scale, visible.left, top});
        info.bmiHeader.biHeight = -height;  // top-down
        SetDIBitsToDevice(dc, visible.left * scale, top * scale, static_cast<DWORD>(width),
                          static_cast<DWORD>(height), 0, 0, 0, static_cast<UINT>(height), blocks.data(), &info,
                          DIB_RGB_COLORS);
    }
}

// Copies a block of the canvas to the same place on the window. Called with the drawing lock held.
void Blit(HDC dc, const PixelRect& rect)
{
    const Canvas& canvas = DrawingCanvas();
    PixelRect visible = Intersection(rect, canvas.Bounds());
    if (visible.Empty())
        return;
    if (Block() > 1) {
        BlitBlocks(dc, visible);
        return;
    }
    // A top-down DIB of just the rows wanted, so that the source origin needs no
    // turning upside down.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = canvas.Width();
    info.bmiHeader.biHeight = -visible.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const std::uint32_t* firstRow = canvas.Pixels() + static_cast<long>(visible.top) * canvas.Width();
    SetDIBitsToDevice(dc, visible.left, visible.top, static_cast<DWORD>(visible.Width()),
                      static_cast<DWORD>(visible.Height()), visible.left, 0, 0,
                      static_cast<UINT>(visible.Height()), firstRow, &info, DIB_RGB_COLORS);
}

// A solid block as GDI's own fill rather than pixels: the clear, the bars
// and the outlines' edges. The DC's brush is its DC_BRUSH (chosen when the
// DC is got), so a new colour costs no brush object.
void Fill(HDC dc, const PixelRect& rect, std::uint32_t rgb)
{
    SetDCBrushColor(dc, RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    const int scale = Block();
    PatBlt(dc, rect.left * scale, rect.top * scale, rect.Width() * scale, rect.Height() * scale, PATCOPY);
}

// Draws through the program's DC, taken now if this is the first drawing
// since a flush, if the window is still there. Program thread, drawing lock held.
template <typename Draw>
void DrawOnWindow(Draw draw)
{
    if (window == nullptr)
        return;
    if (drawingDc == nullptr) {
        // A common DC comes with the default attributes each time.
        drawingDc = GetDC(window);
        if (drawingDc == nullptr)
            return;
        dcWindow = window;
        SelectObject(drawingDc, GetStockObject(DC_BRUSH));
    }
    draw(drawingDc);
}

// Program thread, drawing lock held: runs what GDI batched of this thread's
// drawing and gives the DC back to the cache.
void GiveBackDc()
{
    if (drawingDc == nullptr)
        return;
    GdiFlush();
    ReleaseDC(dcWindow, drawingDc);
    drawingDc = nullptr;
    dcWindow = nullptr;
    dcGivenBack.notify_all();
}

void Repaint(HWND hwnd)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    {
        std::lock_guard<std::mutex> lock(DrawingLock());
        Blit(dc, CanvasPart(paint.rcPaint));
    }
    EndPaint(hwnd, &paint);
}

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        Repaint(hwnd);
        return 0;
    case DpiChangedMessage: {
        // Moved to a monitor of another scale, or the scale changed: the next
        // picture, and the repaint asked for here, come in blocks of the new
        // one. The monitor it goes to is the one the suggested rectangle lies
        // on most, which the window takes as it is (a rectangle changed here
        // would move the window away from the cursor of a drag).
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        ReportMonitorOf(MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST), LOWORD(wParam));
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(hwnd, nullptr, TRUE);
        FitToMonitor(hwnd);
        return 0;
    }
    case DpiScaledSizeMessage: {
        // "WM_GETDPISCALEDSIZE message": the SIZE holds the window's pending
        // size, which a user's sizing may have made other than its size now,
        // and the answer is its size "as if the window were to switch to this
        // DPI", which WM_DPICHANGED then suggests. Linear scaling would scale
        // the frame with the client area; the answer scales the client area
        // alone and frames it at the new DPI. The message names no monitor,
        // and MonitorFromWindow still names the one being left while the user
        // drags, so no monitor's room is applied here: FitToMonitor does that
        // once WM_DPICHANGED named it and no drag runs. The window's DPI is
        // still the old one here. A maximised window keeps Windows' own answer.
        if (IsZoomed(hwnd))
            return FALSE;
        const unsigned from = DpiOf(hwnd);
        const unsigned to = LOWORD(wParam);
        SIZE* pending = reinterpret_cast<SIZE*>(lParam);
        const WindowSize size =
            DpiScaledWindowSize({pending->cx, pending->cy}, MeasureAt(from).frame, from, MeasureAt(to).frame, to);
        pending->cx = size.width;
        pending->cy = size.height;
        return TRUE;
    }
    case WM_ENTERSIZEMOVE:
        inMoveLoop = true;
        return 0;
    case WM_EXITSIZEMOVE:
        inMoveLoop = false;
        FitToMonitor(hwnd);
        return 0;

    case WM_SIZE:
        // Once the window is shown, the core obeys the size it was given; a
        // minimised window keeps the drawing area it had.
        if (window != nullptr && wParam != SIZE_MINIMIZED) {
            std::lock_guard<std::mutex> lock(DrawingLock());
            ReportWindowSize({LOWORD(lParam), HIWORD(lParam)});
        }
        return 0;
    case WM_MOVE:
        if (window != nullptr)
            FollowMove(hwnd);
        return 0;
    case WM_DISPLAYCHANGE:
    case WM_SETTINGCHANGE:
        // A monitor resized, joined or gone, or a task bar that moved: the
        // room may be another, or the window on another monitor.
        if (window != nullptr && (message == WM_DISPLAYCHANGE || wParam == SPI_SETWORKAREA))
            ReportMonitorOf(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), DpiOf(hwnd));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_NCCREATE:
        ScaleNonClientArea(hwnd);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_KEYDOWN:
    case WM_CHAR:
        if (Win32KeyCounts(message, wParam, {GetKeyState(VK_MENU) < 0, GetKeyState(VK_CONTROL) < 0},
                           processedKey))
            ReportWindowEvent(WindowEvent::Key);
        return 0;
    case WM_CLOSE:
        // The close box or Alt+F4: the keyboard companion takes it as the stop
        // signal; the window goes at once and the clock ends after its pause.
        ReportWindowEvent(WindowEvent::Closed);
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // Alt alone or F10 would put the window in menu mode, where the next
        // key goes to a menu we do not have instead of to the clock. Alt+Space
        // still opens the system menu.
        if ((wParam & 0xFFF0) == SC_KEYMENU && lParam != ' ')
            return 0;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case EndMessage:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY: {
        std::unique_lock<std::mutex> lock(DrawingLock());
        window = nullptr;
        // The window is still there; a DC of it still out comes back at the
        // program's next flush or as it closes the window.
        dcGivenBack.wait(lock, [] { return drawingDc == nullptr; });
        PostQuitMessage(0);
        return 0;
    }
    default:
        // System keys (Alt held, F10) go on to the default handling, which
        // gives Alt+F4 and the system menu.
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

HWND CreateGraphWindow(HINSTANCE instance)
{
    const DWORD style = WS_OVERLAPPEDWINDOW;
    int width = CW_USEDEFAULT;
    int height = CW_USEDEFAULT;
    if (!description.area.maximised) {
        const WindowSize size = Win32NormalWindowSize(measured.frame, description.area.width * description.area.scale,
                                                      description.area.height * description.area.scale);
        width = size.width;
        height = size.height;
    }
    return CreateWindowExA(0, description.appId, description.title, style, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                           nullptr, nullptr, instance, nullptr);
}

// A window that landed on another monitor than the primary one measured, or
// at another DPI, reports where it is; a normal window then takes the size
// the core wants there. A WM_DPICHANGED sent inside SetWindowPos reports its
// own monitor after this one, and the record keeps the last.
void FitToLandedMonitor(HWND created)
{
    HMONITOR landedOn = MonitorFromWindow(created, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const bool primary = GetMonitorInfoW(landedOn, &info) && (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    const unsigned landed = DpiOf(created);
    reportedMonitor = landedOn;
    if (landed == measuredDpi && primary)
        return;
    ReportMonitorOf(landedOn, landed);
    if (description.area.maximised)
        return;
    WindowSize wanted;
    {
        std::lock_guard<std::mutex> lock(DrawingLock());
        wanted = CurrentGeometry().wanted;
    }
    const WindowSize size = Win32NormalWindowSize(MeasureAt(landed).frame, wanted.width, wanted.height);
    SetWindowPos(created, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

WindowState StateOf(HWND hwnd)
{
    if (!IsWindowVisible(hwnd))
        return WindowState::Hidden;
    if (IsIconic(hwnd))
        return WindowState::Minimised;
    return IsZoomed(hwnd) ? WindowState::Maximised : WindowState::Normal;
}

// Shows the window as the program promises, or minimised where its launcher
// asked for that (show_rule.h), whatever Windows made of the first command.
void ShowFirstTime(HWND created)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const FirstShow plan =
        PlanFirstShow(description.area.maximised, {(startup.dwFlags & STARTF_USESHOWWINDOW) != 0, startup.wShowWindow});
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (plan.restoreToMaximised && GetWindowPlacement(created, &placement)) {
        placement.flags |= WPF_RESTORETOMAXIMIZED;
        placement.showCmd = static_cast<UINT>(plan.command);
        SetWindowPlacement(created, &placement);
    } else {
        ShowWindow(created, plan.command);
    }
    const int again = CorrectingShow(plan, StateOf(created));
    if (again >= 0)
        ShowWindow(created, again);
}

// The program's own icon (its resource 1) at one size the system uses, for
// the title bar, the task bar and Alt+Tab; null, the system's generic icon,
// without it.
HICON ProgramIcon(HINSTANCE instance, int width, int height)
{
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, width, height, 0));
}

void DestroyIcons()
{
    for (HICON* icon : {&bigIcon, &smallIcon}) {
        if (*icon != nullptr)
            DestroyIcon(*icon);
        *icon = nullptr;
    }
}

// Window thread. A failure is told in a message box, so nothing goes to `whyNot`.
bool MakeWindow(Reason&)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    bigIcon = ProgramIcon(instance, measured.frame.bigIconWidth, measured.frame.bigIconHeight);
    smallIcon = ProgramIcon(instance, measured.frame.smallIconWidth, measured.frame.smallIconHeight);
    windowClass.hIcon = bigIcon;
    windowClass.hIconSm = smallIcon;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = description.appId;
    if (RegisterClassExA(&windowClass) == 0) {
        DestroyIcons();
        MessageBoxA(nullptr, "Window registration failed", nullptr, MB_OK);
        return false;
    }
    HWND created = CreateGraphWindow(instance);
    if (created == nullptr) {
        MessageBoxA(nullptr, "Window creation failed", nullptr, MB_OK);
        UnregisterClassA(description.appId, instance);
        DestroyIcons();
        return false;
    }
    FitToLandedMonitor(created);
    {
        std::lock_guard<std::mutex> lock(DrawingLock());
        window = created;
    }
    ShowFirstTime(created);
    UpdateWindow(created);
    ReportWindowShown();
    return true;
}

// Window thread: the message loop, until the window is destroyed (asked to
// by Wake, or closed by the user).
void ServeWindow()
{
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        processedKey = message.message == WM_KEYDOWN && message.wParam == VK_PROCESSKEY ? RealKeyOf(message.hwnd)
                                                                                        : RealKey{};
        TranslateMessage(&message);
        DispatchMessageA(&message);
        processedKey = RealKey{};
    }
    // Free the class name, so that a later InitGraph can register it again,
    // and then its icons, which only the class used.
    UnregisterClassA(description.appId, GetModuleHandleA(nullptr));
    DestroyIcons();
}

// Program thread, no lock: asks the window to go; after the user closed it
// the thread has already left its loop. A post that fails (a full queue) is
// tried again without the lock, so that the window thread can drain it.
void Wake()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(DrawingLock());
            if (window == nullptr || PostMessageA(window, EndMessage, 0, 0))
                return;
        }
        Sleep(10);
    }
}

bool Prepare(ScreenRoom& room, Reason&)
{
    measuredDpi = DpiOf(nullptr);
    measured = MeasureAt(measuredDpi);
    room = Win32ScreenRoom(measured);
    room.desktopScale = measuredDpi / StandardDotsPerInch;
    return true;
}

bool OpenWindow(const WindowDescription& described, Reason& whyNot)
{
    description = described;
    return StartWindowThread({MakeWindow, ServeWindow, Wake}, whyNot);
}

void Show(const DrawnShape& shape)
{
    const PixelRect& rect = shape.rect;
    if (shape.kind == DrawnShape::Kind::Solid)
        DrawOnWindow([&](HDC dc) { Fill(dc, rect, shape.rgb); });
    else
        DrawOnWindow([&](HDC dc) { Blit(dc, rect); });
}

void Flush()
{
    GiveBackDc();
    if (window == nullptr)
        return;
    // Wine keeps what a thread other than the window's own draws in a window
    // surface, which goes to the screen when a thread of the process waits
    // for messages (a mere look is held back while another thread went idle
    // less than 50 ms ago). A wait that ends at once puts it there now; on
    // Windows it is an empty wait and costs next to nothing.
    MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
}

void CloseWindow()
{
    // A DC still out must come back before the window thread lets the window go.
    {
        std::lock_guard<std::mutex> lock(DrawingLock());
        GiveBackDc();
    }
    StopWindowThread();
}

}  // namespace

extern const WindowDriver Win32Driver{Prepare, OpenWindow, Show, Flush, CloseWindow};
