// The key buffer the window thread fills and KeyPressed reads.
#include "platform/keyboard/keyboard.h"

#include <mutex>

#include "platform/keyboard/key_hook.h"
#include "platform/runtime/runtime.h"
#include "platform/timeofday/clock_source.h"

namespace {

constexpr int BufferCapacity = 64;  // a full buffer drops further keys

// Written by the window thread and read by the program's, under bufferLock,
// which is never destroyed: the window thread may hold it when an exit table runs.
std::mutex& bufferLock = *new std::mutex;
bool listening = false;  // between StartKeyboard and StopKeyboard
int waitingKeys = 0;
bool windowClosed = false;

}  // namespace

void ReportWindowEvent(WindowEvent event)
{
    std::lock_guard<std::mutex> lock(bufferLock);
    if (!listening)
        return;
    if (event == WindowEvent::Closed)
        windowClosed = true;
    else if (waitingKeys < BufferCapacity)
        ++waitingKeys;
}

void StartKeyboard()
{
    std::lock_guard<std::mutex> lock(bufferLock);
    waitingKeys = 0;
    windowClosed = false;
    listening = true;
}

void StopKeyboard()
{
    std::lock_guard<std::mutex> lock(bufferLock);
    listening = false;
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
