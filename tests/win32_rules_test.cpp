// The Windows driver's two rules that need no Windows: which drawing area the
// screen metrics give, and which window messages are key presses that count.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/graphics/win32/size_rule.h"
#include "platform/keyboard/win32_key_rule.h"

namespace {

TEST(Win32SizeRule, LargerAreaWinsWidthFirstAndATieGoesToTheMaximisedWindow)
{
    // fullScreen w x h, screen w x h, frame w, frame h, caption: the maximised
    // window's client area is the work area less the caption.
    const struct {
        const char* name;
        ScreenMetrics metrics;
        DrawingArea expected;
    } cases[] = {
        {"task bar at the bottom", {1024, 719, 1024, 768, 4, 4, 19}, {1024, 719, true}},
        {"no task bar", {1024, 749, 1024, 768, 4, 4, 19}, {1024, 749, true}},
        {"task bar docked left", {964, 749, 1024, 768, 4, 4, 19}, {1016, 741, false}},
        {"task bar docked right, wide screen", {1858, 1057, 1920, 1080, 8, 8, 23}, {1904, 1041, false}},
        {"width decides before height", {1024, 500, 1024, 768, 4, 4, 19}, {1024, 500, true}},
        {"same width, maximised taller", {1016, 745, 1024, 768, 4, 4, 19}, {1016, 745, true}},
        {"same width, normal taller", {1016, 700, 1024, 768, 4, 4, 19}, {1016, 741, false}},
        {"a tie goes to the maximised window", {1016, 741, 1024, 768, 4, 4, 19}, {1016, 741, true}},
    };
    for (const auto& c : cases) {
        DrawingArea area = Win32DrawingArea(c.metrics);
        EXPECT_EQ(area.width, c.expected.width) << c.name;
        EXPECT_EQ(area.height, c.expected.height) << c.name;
        EXPECT_EQ(area.maximised, c.expected.maximised) << c.name;
    }
}

// Message and key codes as the system defines them.
constexpr unsigned int WmKeyDown = 0x0100;
constexpr unsigned int WmKeyUp = 0x0101;
constexpr unsigned int WmChar = 0x0102;
constexpr unsigned int WmDeadChar = 0x0103;
constexpr unsigned int WmSysKeyDown = 0x0104;
constexpr unsigned int WmSysChar = 0x0106;

// The modifiers held when the message came.
constexpr HeldModifiers None{false, false};
constexpr HeldModifiers Ctrl{false, true};
constexpr HeldModifiers Alt{true, false};
constexpr HeldModifiers CtrlAlt{true, true};

TEST(Win32KeyRule, TypedCharactersEditingKeysAndF1ToF9CountNothingElseWithAlt)
{
    const struct {
        const char* name;
        unsigned int message;
        std::uintptr_t wParam;
        HeldModifiers held;
        bool counts;
    } cases[] = {
        // Typed characters, whatever key made them.
        {"a", WmChar, 'a', None, true},
        {"Shift+a", WmChar, 'A', None, true},
        {"7", WmChar, '7', None, true},
        {"comma", WmChar, ',', None, true},
        {"Space", WmChar, ' ', None, true},
        {"Enter", WmChar, '\r', None, true},
        {"Tab", WmChar, '\t', None, true},
        {"Backspace", WmChar, '\b', None, true},
        {"Esc", WmChar, 0x1B, None, true},
        {"Ctrl+c", WmChar, 0x03, Ctrl, true},
        {"keypad 5 with Num Lock", WmChar, '5', None, true},
        // AltGr is Ctrl+Alt to the system; what it types is a character like any other.
        {"@ typed with AltGr", WmChar, '@', CtrlAlt, true},
        // The key-down of a character key adds nothing; its character counts.
        {"key-down of A", WmKeyDown, 0x41, None, false},
        // A key an input method takes: its character comes only when the user commits.
        {"a key taken by an input method", WmKeyDown, 0xE5, None, true},
        {"a key taken by an input method, with Ctrl", WmKeyDown, 0xE5, Ctrl, true},
        // Editing keys, arrows and F1 to F9, from either block of keys.
        {"Insert", WmKeyDown, 0x2D, None, true},
        {"Delete", WmKeyDown, 0x2E, None, true},
        {"Home", WmKeyDown, 0x24, None, true},
        {"End", WmKeyDown, 0x23, None, true},
        {"Page Up", WmKeyDown, 0x21, None, true},
        {"Page Down", WmKeyDown, 0x22, None, true},
        {"Left", WmKeyDown, 0x25, None, true},
        {"Up", WmKeyDown, 0x26, None, true},
        {"Right", WmKeyDown, 0x27, None, true},
        {"Down", WmKeyDown, 0x28, None, true},
        {"F1", WmKeyDown, 0x70, None, true},
        {"F9", WmKeyDown, 0x78, None, true},
        {"Ctrl+F9", WmKeyDown, 0x78, Ctrl, true},
        {"Ctrl+Insert", WmKeyDown, 0x2D, Ctrl, true},
        // Keys that type nothing and are not in the list.
        {"F10", WmSysKeyDown, 0x79, None, false},
        {"F11", WmKeyDown, 0x7A, None, false},
        {"F12", WmKeyDown, 0x7B, None, false},
        {"Shift", WmKeyDown, 0x10, None, false},
        {"Ctrl", WmKeyDown, 0x11, Ctrl, false},
        {"Alt", WmSysKeyDown, 0x12, Alt, false},
        {"Caps Lock", WmKeyDown, 0x14, None, false},
        {"Num Lock", WmKeyDown, 0x90, None, false},
        {"Scroll Lock", WmKeyDown, 0x91, None, false},
        {"Windows key", WmKeyDown, 0x5B, None, false},
        {"keypad 5 without Num Lock", WmKeyDown, 0x0C, None, false},
        {"dead accent alone", WmDeadChar, '`', None, false},
        {"releasing Insert", WmKeyUp, 0x2D, None, false},
        // Alt alone with a key: system messages.
        {"key-down of Alt+a", WmSysKeyDown, 0x41, Alt, false},
        {"character of Alt+a", WmSysChar, 'a', Alt, false},
        {"Alt+F4", WmSysKeyDown, 0x73, Alt, false},
        {"Alt+Insert", WmSysKeyDown, 0x2D, Alt, false},
        // Ctrl+Alt with a key: ordinary messages, told apart only by the Alt key's own state.
        {"Ctrl+Alt+Insert", WmKeyDown, 0x2D, CtrlAlt, false},
        {"Ctrl+Alt+Delete", WmKeyDown, 0x2E, CtrlAlt, false},
        {"Ctrl+Alt+F1", WmKeyDown, 0x70, CtrlAlt, false},
        {"Ctrl+Alt+Left", WmKeyDown, 0x25, CtrlAlt, false},
        {"key-down of Ctrl+Alt+a", WmKeyDown, 0x41, CtrlAlt, false},
        {"an ordinary character while Alt is held", WmChar, 'a', Alt, false},
        {"Home while Alt is held", WmKeyDown, 0x24, Alt, false},
        {"a key taken by an input method while Alt is held", WmKeyDown, 0xE5, Alt, false},
        {"a key taken by an input method with Alt alone", WmSysKeyDown, 0xE5, Alt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Win32KeyCounts(c.message, c.wParam, c.held), c.counts) << c.name;
}

}  // namespace
