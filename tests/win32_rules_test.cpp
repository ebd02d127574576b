// The Windows driver's two rules that need no Windows: which room for the drawing area the
// screen metrics give, and which window messages are key presses that count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/graphics/win32/size_rule.h"
#include "platform/keyboard/win32_key_rule.h"
#include "support/key_classes.h"

namespace {

TEST(Win32SizeRule, LargerAreaWinsWidthFirstAndATieGoesToTheMaximisedWindow)
{
    // fullScreen w x h, screen w x h, frame w, frame h, caption: the maximised
    // window's client area is the work area less the caption.
    const struct {
        const char* name;
        ScreenMetrics metrics;
        ScreenRoom expected;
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
        ScreenRoom area = Win32ScreenRoom(c.metrics);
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

struct Message {
    unsigned int message;
    std::uintptr_t wParam;
    HeldModifiers held;
};

// What one key press sends the window: its key-down, the character it types
// if any, perhaps its key-up. It counts when any of them does.
struct MessagesPress {
    const char* name;
    std::vector<Message> messages;
};

bool AnyMessageCounts(const MessagesPress& press)
{
    return std::any_of(press.messages.begin(), press.messages.end(), [](const Message& m) {
        return Win32KeyCounts(m.message, m.wParam, m.held);
    });
}

TEST(Win32KeyRule, EveryKeyClassByItsMessages)
{
    const KeyClassPresses<MessagesPress> presses = {
        // Typed characters, whatever key made them; the key-down of a character key adds nothing.
        {"a letter", {{"a", {{WmKeyDown, 0x41, None}, {WmChar, 'a', None}, {WmKeyUp, 0x41, None}}},
                      {"Shift+a", {{WmChar, 'A', None}}}}},
        {"a digit or punctuation", {{"7", {{WmChar, '7', None}}}, {"comma", {{WmChar, ',', None}}}}},
        {"a keypad character with Num Lock", {{"keypad 5", {{WmKeyDown, 0x65, None}, {WmChar, '5', None}}}}},
        {"Space", {{"Space", {{WmChar, ' ', None}}}}},
        {"Enter", {{"Enter", {{WmChar, '\r', None}}}}},
        {"Tab", {{"Tab", {{WmKeyDown, 0x09, None}, {WmChar, '\t', None}}}}},
        {"Shift+Tab", {{"Shift+Tab", {{WmKeyDown, 0x09, None}, {WmChar, '\t', None}}}}},
        {"Backspace", {{"Backspace", {{WmChar, '\b', None}}}}},
        {"Esc", {{"Esc", {{WmChar, 0x1B, None}}}}},
        {"Ctrl with a character key", {{"Ctrl+c", {{WmKeyDown, 0x43, Ctrl}, {WmChar, 0x03, Ctrl}}}}},
        // AltGr is Ctrl+Alt to the system; what it types is a character like any other.
        {"a character typed with AltGr",
         {{"@ typed with AltGr", {{WmKeyDown, 0x51, CtrlAlt}, {WmChar, '@', CtrlAlt}}}}},
        // The input method takes the key: its key-down comes as VK_PROCESSKEY, no character yet.
        {"a key taken by an input method",
         {
             {"a letter", {{WmKeyDown, 0xE5, None}}},
             {"a letter with Ctrl", {{WmKeyDown, 0xE5, Ctrl}}},
         }},
        // Editing keys, arrows and F1 to F9, from either block of keys.
        {"an editing key",
         {
             {"Insert", {{WmKeyDown, 0x2D, None}}},
             {"Delete", {{WmKeyDown, 0x2E, None}}},
             {"Home", {{WmKeyDown, 0x24, None}}},
             {"End", {{WmKeyDown, 0x23, None}}},
             {"Page Up", {{WmKeyDown, 0x21, None}}},
             {"Page Down", {{WmKeyDown, 0x22, None}}},
             {"Ctrl+Insert", {{WmKeyDown, 0x2D, Ctrl}}},
         }},
        {"an arrow",
         {
             {"Left", {{WmKeyDown, 0x25, None}}},
             {"Up", {{WmKeyDown, 0x26, None}}},
             {"Right", {{WmKeyDown, 0x27, None}}},
             {"Down", {{WmKeyDown, 0x28, None}}},
         }},
        {"F1 to F9",
         {
             {"F1", {{WmKeyDown, 0x70, None}}},
             {"F9", {{WmKeyDown, 0x78, None}}},
             {"Ctrl+F9", {{WmKeyDown, 0x78, Ctrl}}},
         }},
        // Keys that type nothing and are not in the list.
        {"F10", {{"F10", {{WmSysKeyDown, 0x79, None}}}}},
        {"F11 and F12",
         {{"F11", {{WmKeyDown, 0x7A, None}, {WmKeyUp, 0x7A, None}}}, {"F12", {{WmKeyDown, 0x7B, None}}}}},
        {"a modifier alone",
         {
             {"Shift", {{WmKeyDown, 0x10, None}}},
             {"Ctrl", {{WmKeyDown, 0x11, Ctrl}}},
             {"Alt", {{WmSysKeyDown, 0x12, Alt}}},
             {"Windows key", {{WmKeyDown, 0x5B, None}}},
             {"AltGr", {{WmKeyDown, 0x11, CtrlAlt}, {WmKeyDown, 0x12, CtrlAlt}}},
         }},
        {"a lock key",
         {
             {"Caps Lock", {{WmKeyDown, 0x14, None}}},
             {"Num Lock", {{WmKeyDown, 0x90, None}}},
             {"Scroll Lock", {{WmKeyDown, 0x91, None}}},
         }},
        {"a layout switch", {{"Alt+Shift", {{WmSysKeyDown, 0x12, Alt}, {WmSysKeyDown, 0x10, Alt}}}}},
        {"a dead accent alone", {{"dead accent", {{WmKeyDown, 0xC0, None}, {WmDeadChar, '`', None}}}}},
        {"keypad 5 without Num Lock", {{"keypad 5", {{WmKeyDown, 0x0C, None}}}}},
        {"an input method's own key (convert, Hangul...)",
         {
             {"Convert", {{WmKeyDown, 0x1C, None}}},
             {"Nonconvert", {{WmKeyDown, 0x1D, None}}},
             {"Hangul", {{WmKeyDown, 0x15, None}}},
             {"Kanji", {{WmKeyDown, 0x19, None}}},
         }},
        {"another key that types nothing",
         {
             {"Pause", {{WmKeyDown, 0x13, None}}},
             {"Menu", {{WmKeyDown, 0x5D, None}}},
             {"releasing Print Screen", {{WmKeyUp, 0x2C, None}}},
             {"releasing Insert", {{WmKeyUp, 0x2D, None}}},
         }},
        // Alt alone with a key: system messages.
        {"Alt with a key",
         {
             {"Alt+a", {{WmSysKeyDown, 0x41, Alt}, {WmSysChar, 'a', Alt}}},
             {"Alt+F4", {{WmSysKeyDown, 0x73, Alt}}},
             {"Alt+Insert", {{WmSysKeyDown, 0x2D, Alt}}},
             {"an ordinary character while Alt is held", {{WmChar, 'a', Alt}}},
             {"Home while Alt is held", {{WmKeyDown, 0x24, Alt}}},
             {"a key taken by an input method while Alt is held", {{WmKeyDown, 0xE5, Alt}}},
             {"a key taken by an input method with Alt alone", {{WmSysKeyDown, 0xE5, Alt}}},
         }},
        // Ordinary messages, told apart only by the Alt key's own state.
        {"Ctrl+Alt with a key that types nothing",
         {
             {"Ctrl+Alt+Insert", {{WmKeyDown, 0x2D, CtrlAlt}}},
             {"Ctrl+Alt+Delete", {{WmKeyDown, 0x2E, CtrlAlt}}},
             {"Ctrl+Alt+F1", {{WmKeyDown, 0x70, CtrlAlt}}},
             {"Ctrl+Alt+Left", {{WmKeyDown, 0x25, CtrlAlt}}},
             {"Ctrl+Alt+a", {{WmKeyDown, 0x41, CtrlAlt}}},
         }},
    };
    ExpectEveryKeyClass(presses, AnyMessageCounts);
}

}  // namespace
