// Which window messages of the Windows driver are key presses that count for
// KeyPressed. Free of <windows.h> so that the rule is tested on any system.
#pragma once

#include <cstdint>

// The modifier keys' own state when the message was sent (GetKeyState), not
// the message's Alt bit: Ctrl+Alt with a key comes as an ordinary message whose
// Alt bit is clear.
struct HeldModifiers {
    bool alt;
    bool ctrl;
};

// `message` and `wParam` as the window procedure receives them. A key that
// counts may arrive twice (its key-down and its character); the buffer only
// asks whether any key came.
bool Win32KeyCounts(unsigned int message, std::uintptr_t wParam, HeldModifiers held);
