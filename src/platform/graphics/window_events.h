// The hook through which the window thread hands its key and close events to
// the keyboard companion. The graphics library clears it at start; the
// companion installs itself afterwards.
#pragma once

#include "platform/graphics/driver.h"

using WindowEventHook = void (*)(WindowEvent event);

void SetWindowEventHook(WindowEventHook hook);
