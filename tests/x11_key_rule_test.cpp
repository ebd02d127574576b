// Which X11 key presses end the clock.
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include "platform/keyboard/x11_key_rule.h"

namespace {

TEST(X11KeyRule, Table)
{
    const struct {
        const char* name;
        unsigned long keysym;
        unsigned int state;
        int typed;
        bool counts;
    } cases[] = {
        {"a", XK_a, 0, 1, true},
        {"Shift+A", XK_A, ShiftMask, 1, true},
        {"7", XK_7, 0, 1, true},
        {"comma", XK_comma, 0, 1, true},
        {"space", XK_space, 0, 1, true},
        {"Return", XK_Return, 0, 1, true},
        {"Tab", XK_Tab, 0, 1, true},
        {"BackSpace", XK_BackSpace, 0, 1, true},
        {"Escape", XK_Escape, 0, 1, true},
        {"keypad 5", XK_KP_5, Mod2Mask, 1, true},
        {"keypad Enter", XK_KP_Enter, 0, 1, true},
        {"Ctrl+c", XK_c, ControlMask, 1, true},
        {"Insert", XK_Insert, 0, 0, true},
        {"Delete", XK_Delete, 0, 1, true},
        {"Home", XK_Home, 0, 0, true},
        {"End", XK_End, 0, 0, true},
        {"Page Up", XK_Prior, 0, 0, true},
        {"Page Down", XK_Next, 0, 0, true},
        {"Left", XK_Left, 0, 0, true},
        {"Down", XK_Down, 0, 0, true},
        {"keypad Home", XK_KP_Home, 0, 0, true},
        {"keypad Up", XK_KP_Up, 0, 0, true},
        {"F1", XK_F1, 0, 0, true},
        {"F9", XK_F9, 0, 0, true},
        {"Ctrl+F5", XK_F5, ControlMask, 0, true},
        {"F10", XK_F10, 0, 0, false},
        {"F11", XK_F11, 0, 0, false},
        {"F12", XK_F12, 0, 0, false},
        {"Shift", XK_Shift_L, 0, 0, false},
        {"Ctrl", XK_Control_R, 0, 0, false},
        {"Alt", XK_Alt_L, 0, 0, false},
        {"Super", XK_Super_L, 0, 0, false},
        {"AltGr", XK_ISO_Level3_Shift, 0, 0, false},
        {"Caps Lock", XK_Caps_Lock, 0, 0, false},
        {"Num Lock", XK_Num_Lock, 0, 0, false},
        {"Scroll Lock", XK_Scroll_Lock, 0, 0, false},
        {"Alt+a", XK_a, Mod1Mask, 1, false},
        {"Alt+F4", XK_F4, Mod1Mask, 0, false},
        {"Alt+Left", XK_Left, Mod1Mask, 0, false},
        {"Print", XK_Print, 0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(X11KeyCounts(c.keysym, c.state, c.typed), c.counts) << c.name;
}

}  // namespace
