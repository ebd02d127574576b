// The kinds of key press every program tells apart alike, with their verdicts.
#include "support/key_classes.h"

const std::vector<KeyClass> KeyClasses = {
    // Keys that type a character, in any layout, and the editing keys, arrows and F1 to F9.
    {"a letter", true},
    {"a digit or punctuation", true},
    {"a keypad character with Num Lock", true},
    {"Space", true},
    {"Enter", true},
    {"Tab", true},
    {"Shift+Tab", true},
    {"Backspace", true},
    {"Esc", true},
    {"Ctrl with a character key", true},
    {"a character typed with AltGr", true},
    // An input method (Chinese, Japanese, Korean) took the key: a character comes when the user commits.
    {"a key taken by an input method", true},
    {"an editing key", true},
    {"an arrow", true},
    {"F1 to F9", true},
    // Keys that type nothing and are not in that list, and anything with Alt.
    {"F10", false},
    {"F11 and F12", false},
    {"a modifier alone", false},
    {"a lock key", false},
    {"a layout switch", false},
    {"a dead accent alone", false},
    {"keypad 5 without Num Lock", false},
    {"an input method's own key (convert, Hangul...)", false},
    {"another key that types nothing", false},
    {"Alt with a key", false},
    {"Ctrl+Alt with a key that types nothing", false},
};
