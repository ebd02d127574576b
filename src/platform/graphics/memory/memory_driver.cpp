// The headless window driver: no window and no thread; the canvas alone is
// the picture. Keys and closing come from tests through ReportWindowEvent.
#include "platform/graphics/memory/memory_driver.h"

#include "platform/graphics/driver.h"

namespace {
DrawingArea screen{640, 480, true};
bool windowFails = false;
bool windowOpen = false;
int showCount = 0;
int clearCount = 0;
int flushCount = 0;
}  // namespace

void SetMemoryScreen(int width, int height)
{
    screen = {width, height, true};
}

void SetMemoryWindowFails(bool fails)
{
    windowFails = fails;
}

bool MemoryWindowOpen()
{
    return windowOpen;
}

int MemoryShowCount()
{
    return showCount;
}

int MemoryClearCount()
{
    return clearCount;
}

int MemoryFlushCount()
{
    return flushCount;
}

DrawingArea DriverMeasureScreen()
{
    return screen;
}

bool DriverOpenWindow(const DrawingArea&)
{
    if (windowFails)
        return false;
    windowOpen = true;
    showCount = 0;
    clearCount = 0;
    flushCount = 0;
    return true;
}

void DriverShow(const PixelRect&)
{
    ++showCount;
}

void DriverClear(const PixelRect&)
{
    ++clearCount;
}

void DriverFlush()
{
    ++flushCount;
}

void DriverCloseWindow()
{
    windowOpen = false;
}
