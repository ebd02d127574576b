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

// The key an input method took, behind the key-down of VK_PROCESSKEY it sent.
struct RealKey {
    // ImmGetVirtualKey's answer; VK_PROCESSKEY (0xE5) where it cannot be had.
    std::uintptr_t virtualKey = 0xE5;
    // The keyboard layout gives the key a character of its own, not a dead
    // accent (MapVirtualKeyW, MAPVK_VK_TO_CHAR).
    bool typesCharacter = false;
};

// `message` and `wParam` as the window procedure receives them; `real`, for a
// key-down of VK_PROCESSKEY, the key the input method took. A key that
// counts may arrive twice (its key-down and its character); the buffer only
// asks whether any key came.
bool Win32KeyCounts(unsigned int message, std::uintptr_t wParam, HeldModifiers held, RealKey real = {});
