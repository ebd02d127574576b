// Which keys end the clock on X11 and Wayland, by the symbol the key gives.
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/keyboard/keysym_rule.h"
#include "support/key_classes.h"

namespace {

// The symbol a key gives at its current level, and whether Alt was down.
struct KeysymPress {
    const char* name;
    std::uint32_t keysym;
    bool altHeld;
};

TEST(KeysThatEndTheClock, EveryKeyClassByKeysymAndAlt)
{
    const KeyClassPresses<KeysymPress> presses = {
        {"a letter",
         {
             {"a", XKB_KEY_a, false},
             {"Shift+A", XKB_KEY_A, false},
             // Letters of other layouts, whatever the locale.
             {"Russian ef", XKB_KEY_Cyrillic_ef, false},
             {"Greek alpha", XKB_KEY_Greek_alpha, false},
             {"Hebrew aleph", XKB_KEY_hebrew_aleph, false},
             {"German a umlaut", XKB_KEY_adiaeresis, false},
             {"French e acute", XKB_KEY_eacute, false},
             {"Arabic alef", XKB_KEY_Arabic_alef, false},
             {"Thai ko kai", XKB_KEY_Thai_kokai, false},
             {"a Unicode keysym", 0x100263A, false},
         }},
        {"a digit or punctuation", {{"7", XKB_KEY_7, false}, {"comma", XKB_KEY_comma, false}}},
        {"a keypad character with Num Lock",
         {{"keypad 5", XKB_KEY_KP_5, false}, {"keypad plus", XKB_KEY_KP_Add, false}}},
        {"Space", {{"space", XKB_KEY_space, false}}},
        {"Enter", {{"Return", XKB_KEY_Return, false}, {"keypad Enter", XKB_KEY_KP_Enter, false}}},
        {"Tab", {{"Tab", XKB_KEY_Tab, false}}},
        // Shift turns the key's symbol into one that stands for no character.
        {"Shift+Tab", {{"ISO_Left_Tab", XKB_KEY_ISO_Left_Tab, false}}},
        {"Backspace", {{"BackSpace", XKB_KEY_BackSpace, false}}},
        {"Esc", {{"Escape", XKB_KEY_Escape, false}}},
        {"Ctrl with a character key", {{"Ctrl+c (the key still gives c)", XKB_KEY_c, false}}},
        {"a character typed with AltGr", {{"euro sign (AltGr+e)", XKB_KEY_EuroSign, false}}},
        // Without an input method of our own the key's symbol arrives as it is.
        {"a key taken by an input method", {{"a letter an input method would take", XKB_KEY_a, false}}},
        {"an editing key",
         {
             {"Insert", XKB_KEY_Insert, false},
             {"Delete", XKB_KEY_Delete, false},
             {"Home", XKB_KEY_Home, false},
             {"End", XKB_KEY_End, false},
             {"Page Up", XKB_KEY_Prior, false},
             {"Page Down", XKB_KEY_Next, false},
             {"keypad Home", XKB_KEY_KP_Home, false},
         }},
        {"an arrow",
         {{"Left", XKB_KEY_Left, false}, {"Down", XKB_KEY_Down, false}, {"keypad Up", XKB_KEY_KP_Up, false}}},
        {"F1 to F9", {{"F1", XKB_KEY_F1, false}, {"F9", XKB_KEY_F9, false}}},
        {"F10", {{"F10", XKB_KEY_F10, false}}},
        {"F11 and F12", {{"F11", XKB_KEY_F11, false}, {"F12", XKB_KEY_F12, false}}},
        {"a modifier alone",
         {
             {"Shift", XKB_KEY_Shift_L, false},
             {"Ctrl", XKB_KEY_Control_R, false},
             {"Alt", XKB_KEY_Alt_L, false},
             {"Meta", XKB_KEY_Meta_L, false},
             {"Super", XKB_KEY_Super_L, false},
             {"AltGr", XKB_KEY_ISO_Level3_Shift, false},
         }},
        {"a lock key",
         {
             {"Caps Lock", XKB_KEY_Caps_Lock, false},
             {"Num Lock", XKB_KEY_Num_Lock, false},
             {"Scroll Lock", XKB_KEY_Scroll_Lock, false},
         }},
        {"a layout switch", {{"ISO_Next_Group", XKB_KEY_ISO_Next_Group, false}}},
        {"a dead accent alone", {{"dead acute", XKB_KEY_dead_acute, false}}},
        {"keypad 5 without Num Lock", {{"KP_Begin", XKB_KEY_KP_Begin, false}}},
        {"an input method's own key (convert, Hangul...)",
         {
             {"Henkan", XKB_KEY_Henkan, false},
             {"Muhenkan", XKB_KEY_Muhenkan, false},
             {"Hangul", XKB_KEY_Hangul, false},
             {"Kanji", XKB_KEY_Kanji, false},
         }},
        {"another key that types nothing",
         {
             {"Print", XKB_KEY_Print, false},
             {"Pause", XKB_KEY_Pause, false},
             {"Menu", XKB_KEY_Menu, false},
             {"no symbol", XKB_KEY_NoSymbol, false},
         }},
        {"Alt with a key",
         {
             {"Alt+a", XKB_KEY_a, true},
             {"Alt+Russian ef", XKB_KEY_Cyrillic_ef, true},
             {"Alt+F4", XKB_KEY_F4, true},
             {"Alt+Left", XKB_KEY_Left, true},
         }},
        // The X server and xkbcommon report Ctrl+Alt as Alt held.
        {"Ctrl+Alt with a key that types nothing",
         {
             {"Ctrl+Alt+Insert", XKB_KEY_Insert, true},
             {"Ctrl+Alt+F1", XKB_KEY_F1, true},
         }},
    };
    ExpectEveryKeyClass(presses, [](const KeysymPress& press) { return KeysymCounts(press.keysym, press.altHeld); });
}

}  // namespace
