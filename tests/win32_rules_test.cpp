// The Windows driver's two rules that need no Windows: which drawing area the
// screen metrics give, and which window messages are key presses that count.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/graphics/win32/size_rule.h"
#include "platform/keyboard/win32_key_rule.h"

namespace {

TEST(Win32SizeRule, Table)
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

// lParam: repeat count 1 and a scan code; the extended-key and Alt bits on top.
constexpr std::intptr_t Plain = 0x001E0001;
constexpr std::intptr_t Extended = Plain | (std::intptr_t{1} << 24);
constexpr std::intptr_t WithAlt = Plain | (std::intptr_t{1} << 29);
constexpr std::intptr_t Released = Plain | (std::intptr_t{3} << 30);

TEST(Win32KeyRule, Table)
{
    const struct {
        const char* name;
        unsigned int message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
        bool counts;
    } cases[] = {
        // Typed characters, whatever key made them.
        {"a", WmChar, 'a', Plain, true},
        {"Shift+a", WmChar, 'A', Plain, true},
        {"7", WmChar, '7', Plain, true},
        {"comma", WmChar, ',', Plain, true},
        {"Space", WmChar, ' ', Plain, true},
        {"Enter", WmChar, '\r', Plain, true},
        {"Tab", WmChar, '\t', Plain, true},
        {"Backspace", WmChar, '\b', Plain, true},
        {"Esc", WmChar, 0x1B, Plain, true},
        {"Ctrl+c", WmChar, 0x03, Plain, true},
        {"keypad 5 with Num Lock", WmChar, '5', Plain, true},
        {"@ typed with AltGr", WmChar, '@', Plain, true},
        // The key-down of a character key adds nothing; its character counts.
        {"key-down of A", WmKeyDown, 0x41, Plain, false},
        // Editing keys, arrows and F1 to F9, from either block of keys.
        {"Insert", WmKeyDown, 0x2D, Extended, true},
        {"Delete", WmKeyDown, 0x2E, Extended, true},
        {"Home", WmKeyDown, 0x24, Extended, true},
        {"End", WmKeyDown, 0x23, Extended, true},
        {"Page Up", WmKeyDown, 0x21, Extended, true},
        {"Page Down", WmKeyDown, 0x22, Extended, true},
        {"Left", WmKeyDown, 0x25, Extended, true},
        {"Up", WmKeyDown, 0x26, Extended, true},
        {"Right", WmKeyDown, 0x27, Extended, true},
        {"Down", WmKeyDown, 0x28, Extended, true},
        {"keypad Home without Num Lock", WmKeyDown, 0x24, Plain, true},
        {"F1", WmKeyDown, 0x70, Plain, true},
        {"F9, also with Ctrl", WmKeyDown, 0x78, Plain, true},
        // Keys that type nothing and are not in the list.
        {"F10", WmSysKeyDown, 0x79, Plain, false},
        {"F11", WmKeyDown, 0x7A, Plain, false},
        {"F12", WmKeyDown, 0x7B, Plain, false},
        {"Shift", WmKeyDown, 0x10, Plain, false},
        {"Ctrl", WmKeyDown, 0x11, Plain, false},
        {"Alt", WmSysKeyDown, 0x12, WithAlt, false},
        {"Caps Lock", WmKeyDown, 0x14, Plain, false},
        {"Num Lock", WmKeyDown, 0x90, Extended, false},
        {"Scroll Lock", WmKeyDown, 0x91, Plain, false},
        {"Windows key", WmKeyDown, 0x5B, Extended, false},
        {"keypad 5 without Num Lock", WmKeyDown, 0x0C, Plain, false},
        {"dead accent alone", WmDeadChar, '`', Plain, false},
        {"releasing Insert", WmKeyUp, 0x2D, Released, false},
        // Anything with Alt held.
        {"key-down of Alt+a", WmSysKeyDown, 0x41, WithAlt, false},
        {"character of Alt+a", WmSysChar, 'a', WithAlt, false},
        {"Alt+F4", WmSysKeyDown, 0x73, WithAlt, false},
        {"Alt+Insert", WmSysKeyDown, 0x2D, WithAlt, false},
        {"a character marked with Alt", WmChar, 'a', WithAlt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Win32KeyCounts(c.message, c.wParam, c.lParam), c.counts) << c.name;
}

}  // namespace
