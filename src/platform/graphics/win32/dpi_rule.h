// Which DPI the Windows driver measures and draws at, and its sizes at that
// DPI. Free of <windows.h> so that the rule is tested on any system.
//
// What Windows promises: GetDpiForWindow ("GetDpiForWindow function",
// Windows 10 1607 and later) gives a per-monitor aware window its monitor's
// DPI. GetDpiForMonitor ("GetDpiForMonitor function", shcore, Windows 8.1 and
// later) answers "the actual DPI value set by the user for that display" to a
// per-monitor aware program, by the table on its page; the same page says it
// "should not be used if the calling thread is per-monitor DPI aware" and
// sends such code to GetDpiForWindow. Before 8.1 there is one DPI, the
// system's (GetDeviceCaps LOGPIXELSX). GetSystemMetrics answers at the system
// DPI whatever the window's ("GetSystemMetrics function": not for
// per-monitor aware code); GetSystemMetricsForDpi ("GetSystemMetricsForDpi
// function", 10 1607) at any DPI asked, and 0 where it fails.
//
// What the code does: wherever GetDpiForWindow exists (10 1607 and later),
// GetDpiForMonitor is never called, since every thread of the program is per-
// monitor aware: the window's DPI is GetDpiForWindow's, and before the window
// exists prepare's estimate is the system DPI (GetDeviceCaps), which the
// window's own replaces as soon as the window exists (FitToLandedMonitor),
// resizing the window if they differ. Only on 8.1 to 10 1511, which have no
// GetDpiForWindow and so no DPI-aware way to a monitor's DPI, is
// GetDpiForMonitor asked, against its page's advice, relying on the same
// page's table for the monitor's own DPI.
//
// The frame: per-monitor awareness v1 (8.1 to 10 1511) gets no scaled caption
// or frame from Windows, since EnableNonClientDpiScaling exists only from
// 1607 ("EnableNonClientDpiScaling function"); those systems also lack
// GetSystemMetricsForDpi, so where it is missing the frame is the system
// DPI's, unscaled, whatever the monitor's DPI. From 1607 the frame is
// scaled (EnableNonClientDpiScaling, then PerMonitorV2 from 1703) and is
// GetSystemMetricsForDpi's; a metric it answers 0 while the system DPI's is
// not 0 is taken as a failure and scaled from the system DPI's instead, so
// that no size is built on a zero Windows did not mean.
#pragma once

#include "platform/graphics/win32/size_rule.h"

constexpr unsigned StandardDpi = 96;

// What Windows answered for each, 0 where it has no answer (a function this
// Windows lacks, a failed call, no window yet).
struct DpiAnswers {
    unsigned window = 0;   // GetDpiForWindow
    unsigned monitor = 0;  // GetDpiForMonitor, MDT_EFFECTIVE_DPI
    unsigned system = 0;   // GetDeviceCaps(LOGPIXELSX) of the screen
};

// The window's DPI where Windows tells it, else its monitor's, else the
// system's, else 96.
unsigned ChooseDpi(const DpiAnswers& answers);

// Which of Windows' functions the driver has, and whether the window exists yet.
struct DpiSources {
    bool windowExists = false;
    bool dpiForWindow = false;   // GetDpiForWindow
    bool dpiForMonitor = false;  // GetDpiForMonitor
};

// Whom to ask: the window where it exists and Windows has GetDpiForWindow;
// the monitor only where Windows has no GetDpiForWindow; the system always,
// as the last word.
struct DpiQuestions {
    bool window = false;
    bool monitor = false;
};
DpiQuestions DpiToAsk(const DpiSources& sources);

// The frame and icon sizes for a window at `dpi`. `forDpi` is what
// GetSystemMetricsForDpi answered at `dpi`, null where Windows lacks it
// (per-monitor v1, which scales no frame): the system DPI's sizes are then
// the window's. Any answer of 0 where `atSystem` has a size is a failure and
// is scaled from `atSystem` (from `systemDpi` to `dpi`).
FrameMetrics FrameAtDpi(const FrameMetrics& atSystem, unsigned systemDpi, unsigned dpi, const FrameMetrics* forDpi);

// `given`, Windows' sizes at `from` dots per inch, as they are at `to`, each
// rounded to the nearest pixel, the icons' too.
FrameMetrics ScaledFrameMetrics(const FrameMetrics& given, unsigned from, unsigned to);

// The screen measured at the system DPI, with the sizes that follow the DPI
// taken at another: the maximised window's client height, which is the work
// area less a caption, changes by the caption's difference.
ScreenMetrics MetricsWithFrame(const ScreenMetrics& atSystem, const FrameMetrics& atDpi);

// The answer to WM_GETDPISCALEDSIZE: `pending`, the normal window's outer size
// at `from` dots per inch, as it is at `to`: its client area scaled (rounded
// as MulDiv rounds, never below a pixel) and framed by `toFrame`, the frame at
// `to`. No monitor's room: the message names none.
WindowSize DpiScaledWindowSize(WindowSize pending, const FrameMetrics& fromFrame, unsigned from,
                               const FrameMetrics& toFrame, unsigned to);

// A normal window of outer size `window` on the monitor a DPI change took it
// to (the one WM_DPICHANGED's suggested rectangle lies on most), held within
// that monitor's work area, side by side; the same where it fits.
WindowSize WithinWorkArea(WindowSize window, const MonitorArea& monitor);
