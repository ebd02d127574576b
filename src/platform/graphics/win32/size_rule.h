// How the Windows driver picks its drawing area from the screen metrics.
// Free of <windows.h> so that the rule is tested on any system.
#pragma once

#include "platform/graphics/driver.h"

// The system metrics the rule reads, in pixels.
struct ScreenMetrics {
    int fullScreenWidth = 0;   // SM_CXFULLSCREEN: client width of a maximised window
    int fullScreenHeight = 0;  // SM_CYFULLSCREEN: client height of a maximised window
    int screenWidth = 0;       // SM_CXSCREEN
    int screenHeight = 0;      // SM_CYSCREEN
    int frameWidth = 0;        // SM_CXFRAME: one sizing border
    int frameHeight = 0;       // SM_CYFRAME
    int captionHeight = 0;     // SM_CYCAPTION
};

// The larger of the maximised window's client area and the largest normal
// window's, by width first and height second; the maximised window wins a
// tie. In pixels: the core takes it in whole blocks of the desktop's scale,
// so that at 200 % the drawing area is what the rule gives at 100 %.
ScreenRoom Win32ScreenRoom(const ScreenMetrics& metrics);
