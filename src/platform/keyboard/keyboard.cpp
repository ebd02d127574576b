// The key buffer the window thread fills and KeyPressed reads.
#include "platform/keyboard/keyboard.h"

#include <mutex>

#include "platform/graphics/window_events.h"
#include "platform/runtime/runtime.h"
#include "platform/timeofday/clock_source.h"

namespace {

constexpr int BufferCapacity = 64;  // a full buffer drops further keys

// Never destroyed: the window thread may hold it when an exit table runs.
std::mutex& bufferLock = *new std::mutex;
int waitingKeys = 0;
bool windowClosed = false;

void OnWindowEvent(WindowEvent event)
{
    std::lock_guard<std::mutex> lock(bufferLock);
    if (event == WindowEvent::Closed)
        windowClosed = true;
    else if (waitingKeys < BufferCapacity)
        ++waitingKeys;
}

}  // namespace

void StartKeyboard()
{
    {
        std::lock_guard<std::mutex> lock(bufferLock);
        waitingKeys = 0;
        windowClosed = false;
    }
    SetWindowEventHook(OnWindowEvent);
}

void StopKeyboard()
{
    SetWindowEventHook(nullptr);
}

bool KeyPressed()
{
    // A closed window can send no more keys; counting it as one lets the
    // program end the usual way instead of running on unseen.
    std::lock_guard<std::mutex> lock(bufferLock);
    return waitingKeys > 0 || windowClosed;
}

void Delay(std::uint16_t milliseconds)
{
    FlushPendingOutput();
    CurrentClockSource().sleep(milliseconds);
}
