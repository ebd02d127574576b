// Which DPI the Windows driver measures and draws at, and its sizes at that
// DPI. Free of <windows.h> so that the rule is tested on any system.
//
// What Windows promises: GetDpiForWindow ("GetDpiForWindow function",
// Windows 10 1607 and later) gives a per-monitor aware window its monitor's
// DPI; GetDpiForMonitor ("GetDpiForMonitor function", shcore, Windows 8.1 and
// later) gives a per-monitor aware program the DPI the user set for a monitor,
// where Windows 8.1 to 10 1511 (per-monitor v1, the manifest's true/pm) have
// no GetDpiForWindow; before 8.1 there is one DPI, the system's (GetDeviceCaps
// LOGPIXELSX). GetSystemMetrics answers at the system DPI whatever the
// window's ("GetSystemMetrics function": not for per-monitor aware code);
// GetSystemMetricsForDpi ("GetSystemMetricsForDpi function", 10 1607) at any
// DPI asked. What the code does: it takes the first DPI it can have of the
// window's, the monitor's and the system's (GetDpiForMonitor's page sends
// per-monitor aware code to GetDpiForWindow, which is asked first; the
// monitor's answer serves only before the window exists and where Windows
// has no GetDpiForWindow); where GetSystemMetricsForDpi is
// missing it scales the system DPI's sizes to the monitor's, as Windows
// scales them itself (close, not to the pixel: checked only by reading).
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

// `given`, Windows' sizes at `from` dots per inch, as they are at `to`, each
// rounded to the nearest pixel; the icons' too, so that each icon is loaded
// at its own size at the monitor's DPI.
FrameMetrics ScaledFrameMetrics(const FrameMetrics& given, unsigned from, unsigned to);

// The screen measured at the system DPI, with the sizes that follow the DPI
// taken at another: the maximised window's client height, which is the work
// area less a caption, changes by the caption's difference.
ScreenMetrics MetricsWithFrame(const ScreenMetrics& atSystem, const FrameMetrics& atDpi);
