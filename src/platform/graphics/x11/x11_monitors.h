// What the X server says now of the screen around the window: its monitors,
// the work area, the pointer, a window manager; read on the program's XCB
// connection, from either thread (XCB locks each request).
#pragma once

#include <vector>

#include "platform/graphics/x11/x11_monitor_rule.h"

// The monitors by the rule of x11_monitor_rule.h: RandR 1.5's, Xinerama's
// heads, or the root. Never empty.
std::vector<Monitor> ReadMonitors();
// The work area of the current desktop, as published (anyone may write it);
// empty where none is.
RootRect ReadWorkArea();
// The pointer on the root; false where it is on another screen or unknown.
bool ReadPointer(int& x, int& y);
// An EWMH window manager runs: it places, sizes and maximises the window.
bool WindowManagerRuns();
