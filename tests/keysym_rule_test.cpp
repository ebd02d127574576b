// Which keys end the clock on X11 and Wayland, by the symbol the key gives.
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/keyboard/keysym_rule.h"

namespace {

TEST(KeysThatEndTheClock, ByKeysymAndAlt)
{
    const struct {
        const char* name;
        std::uint32_t keysym;
        bool altHeld;
        bool counts;
    } cases[] = {
        {"a", XKB_KEY_a, false, true},
        {"Shift+A", XKB_KEY_A, false, true},
        {"7", XKB_KEY_7, false, true},
        {"comma", XKB_KEY_comma, false, true},
        {"space", XKB_KEY_space, false, true},
        {"Return", XKB_KEY_Return, false, true},
        {"Tab", XKB_KEY_Tab, false, true},
        {"BackSpace", XKB_KEY_BackSpace, false, true},
        {"Escape", XKB_KEY_Escape, false, true},
        {"keypad 5", XKB_KEY_KP_5, false, true},
        {"keypad Enter", XKB_KEY_KP_Enter, false, true},
        {"keypad plus", XKB_KEY_KP_Add, false, true},
        {"Ctrl+c (the key still gives c)", XKB_KEY_c, false, true},
        // Letters of other layouts, whatever the locale.
        {"Russian ef", XKB_KEY_Cyrillic_ef, false, true},
        {"Greek alpha", XKB_KEY_Greek_alpha, false, true},
        {"Hebrew aleph", XKB_KEY_hebrew_aleph, false, true},
        {"German a umlaut", XKB_KEY_adiaeresis, false, true},
        {"French e acute", XKB_KEY_eacute, false, true},
        {"Arabic alef", XKB_KEY_Arabic_alef, false, true},
        {"Thai ko kai", XKB_KEY_Thai_kokai, false, true},
        {"euro sign (AltGr+e)", XKB_KEY_EuroSign, false, true},
        {"a Unicode keysym", 0x100263A, false, true},
        {"Insert", XKB_KEY_Insert, false, true},
        {"Delete", XKB_KEY_Delete, false, true},
        {"Home", XKB_KEY_Home, false, true},
        {"End", XKB_KEY_End, false, true},
        {"Page Up", XKB_KEY_Prior, false, true},
        {"Page Down", XKB_KEY_Next, false, true},
        {"Left", XKB_KEY_Left, false, true},
        {"Down", XKB_KEY_Down, false, true},
        {"keypad Home", XKB_KEY_KP_Home, false, true},
        {"keypad Up", XKB_KEY_KP_Up, false, true},
        {"F1", XKB_KEY_F1, false, true},
        {"F9", XKB_KEY_F9, false, true},
        {"F10", XKB_KEY_F10, false, false},
        {"F11", XKB_KEY_F11, false, false},
        {"F12", XKB_KEY_F12, false, false},
        {"Shift", XKB_KEY_Shift_L, false, false},
        {"Ctrl", XKB_KEY_Control_R, false, false},
        {"Alt", XKB_KEY_Alt_L, false, false},
        {"Meta", XKB_KEY_Meta_L, false, false},
        {"Super", XKB_KEY_Super_L, false, false},
        {"AltGr", XKB_KEY_ISO_Level3_Shift, false, false},
        {"layout switch", XKB_KEY_ISO_Next_Group, false, false},
        {"Caps Lock", XKB_KEY_Caps_Lock, false, false},
        {"Num Lock", XKB_KEY_Num_Lock, false, false},
        {"Scroll Lock", XKB_KEY_Scroll_Lock, false, false},
        {"a dead accent", XKB_KEY_dead_acute, false, false},
        {"Print", XKB_KEY_Print, false, false},
        {"Pause", XKB_KEY_Pause, false, false},
        {"Menu", XKB_KEY_Menu, false, false},
        {"no symbol", XKB_KEY_NoSymbol, false, false},
        {"Alt+a", XKB_KEY_a, true, false},
        {"Alt+Russian ef", XKB_KEY_Cyrillic_ef, true, false},
        {"Alt+F4", XKB_KEY_F4, true, false},
        {"Alt+Left", XKB_KEY_Left, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeysymCounts(c.keysym, c.altHeld), c.counts) << c.name;
}

}  // namespace
