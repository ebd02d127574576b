// The window thread's hook into the keyboard companion.
#include "platform/graphics/window_events.h"

#include <atomic>

namespace {
std::atomic<WindowEventHook> installedHook{nullptr};
}

void SetWindowEventHook(WindowEventHook hook)
{
    installedHook.store(hook);
}

void ReportWindowEvent(WindowEvent event)
{
    if (WindowEventHook hook = installedHook.load())
        hook(event);
}
