// The hook through which the window thread hands its key and close events to
// the keyboard companion, which installs it at its start and removes it at its exit.
#pragma once

#include "platform/graphics/driver.h"

using WindowEventHook = void (*)(WindowEvent event);

void SetWindowEventHook(WindowEventHook hook);
