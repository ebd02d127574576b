// How the Windows driver picks its drawing area and its window's size from the
// screen metrics. Free of <windows.h> so that the rule is tested on any system.
//
// What Windows promises ("GetSystemMetrics function"): SM_CXFRAME is "the
// thickness of the sizing border around the perimeter of a window that can be
// resized", and SM_CXPADDEDBORDER "the amount of border padding for captioned
// windows". No page says how the two make up the frame Windows draws, nor
// whether a program's header changes what SM_CXFRAME answers. What the code
// does: the frame is SM_CXFRAME + SM_CXPADDEDBORDER each way, and SM_CYFRAME +
// SM_CXPADDEDBORDER up and down (there is no SM_CYPADDEDBORDER), both for the
// largest normal window and for the window's own size, which comes from the
// same arithmetic rather than from AdjustWindowRectEx, so that the two can
// never disagree: a normal window as large as the rule allows is exactly the
// screen, by this arithmetic. Measured under Wine only: Wine reports no
// padding and frames its windows by SM_CXFRAME alone, which the same
// arithmetic gives.
#pragma once

#include "platform/graphics/driver.h"

// The sizes that follow the DPI, in pixels at one DPI.
struct FrameMetrics {
    int frameWidth = 0;       // SM_CXFRAME: one sizing border
    int frameHeight = 0;      // SM_CYFRAME
    int paddedBorder = 0;     // SM_CXPADDEDBORDER: the padding around it, each way
    int captionHeight = 0;    // SM_CYCAPTION
    int bigIconWidth = 0;     // SM_CXICON
    int bigIconHeight = 0;    // SM_CYICON
    int smallIconWidth = 0;   // SM_CXSMICON
    int smallIconHeight = 0;  // SM_CYSMICON
};

// The system metrics the rule reads, in pixels.
struct ScreenMetrics {
    int fullScreenWidth = 0;   // SM_CXFULLSCREEN: client width of a maximised window
    int fullScreenHeight = 0;  // SM_CYFULLSCREEN: client height of a maximised window
    int screenWidth = 0;       // SM_CXSCREEN
    int screenHeight = 0;      // SM_CYSCREEN
    FrameMetrics frame;
};

// A monitor as GetMonitorInfo tells it, in window pixels: its work area
// (rcWork) and the whole monitor (rcMonitor).
struct MonitorArea {
    int workWidth = 0;
    int workHeight = 0;
    int width = 0;
    int height = 0;
};

// The larger of the maximised window's client area and the largest normal
// window's, by width first and height second; the maximised window wins a
// tie. A normal window wins only where the task bar is docked at the side.
ScreenRoom Win32ScreenRoom(const ScreenMetrics& metrics);

// The room on any monitor, by the same choice, framed by `frame` and at `dpi`:
// a maximised window's client area there is the work area less a caption, as
// SM_CXFULLSCREEN and SM_CYFULLSCREEN measure it on the primary monitor.
ScreenRoom Win32MonitorRoom(const MonitorArea& monitor, const FrameMetrics& frame, unsigned dpi);

// The outer size of a normal window whose client area is `clientWidth` x
// `clientHeight`: its frame on each side and its caption around it.
WindowSize Win32NormalWindowSize(const FrameMetrics& frame, int clientWidth, int clientHeight);
// The client area of a normal window of outer size `window`, the other way.
WindowSize Win32ClientSize(const FrameMetrics& frame, WindowSize window);
