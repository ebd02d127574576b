// The headless window driver: no window and no thread; the canvas alone is
// the picture. Keys and closing come from tests through ReportWindowEvent.
#include "platform/graphics/memory/memory_driver.h"

#include "platform/graphics/driver.h"

namespace {

// All of it on the test's one thread.
ScreenRoom screen{640, 480, true, 1.0};
bool windowFails = false;
bool windowOpen = false;
int clearCount = 0;
int flushCount = 0;
bool closedWithoutTheLock = false;

bool Prepare(ScreenRoom& room, Reason&)
{
    room = screen;
    return true;
}

// A refusal says nothing, as a window system that showed its own message would.
bool OpenWindow(const WindowDescription&, Reason&)
{
    if (windowFails)
        return false;
    windowOpen = true;
    clearCount = 0;
    flushCount = 0;
    return true;
}

void Show(const DrawnShape& shape)
{
    // Only clearing hands over black solid blocks: the clock draws in white.
    if (shape.kind == DrawnShape::Kind::Solid && shape.rgb == 0)
        ++clearCount;
}

void Flush()
{
    ++flushCount;
}

void CloseWindow()
{
    std::mutex& lock = DrawingLock();
    closedWithoutTheLock = lock.try_lock();
    if (closedWithoutTheLock)
        lock.unlock();
    windowOpen = false;
}

}  // namespace

extern const WindowDriver MemoryDriver{Prepare, OpenWindow, Show, Flush, CloseWindow};

void SetMemoryScreen(int width, int height, double desktopScale)
{
    screen = {width, height, true, desktopScale};
}

void SetMemoryWindowFails(bool fails)
{
    windowFails = fails;
}

bool MemoryClosedWithoutTheLock()
{
    return closedWithoutTheLock;
}

bool MemoryWindowOpen()
{
    return windowOpen;
}

int MemoryClearCount()
{
    return clearCount;
}

int MemoryFlushCount()
{
    return flushCount;
}
