// The Windows form of the rule: a typed character counts, and so do the key-downs
// of the editing keys, the arrows and F1 to F9. Keys pressed with Alt alone come
// as system messages, which never count; F10 too is a system key. Modifiers,
// lock keys, F11 and F12 type nothing and are not in the list, so they do not
// count. Ctrl+Alt comes as ordinary messages and is caught by the Alt key's state.
// With an input method on (Chinese, Japanese, Korean), a key it takes comes as
// the key-down of VK_PROCESSKEY and its character only once the user commits.
// What Windows promises ("ImmGetVirtualKey function", imm32): the real key
// behind it, asked before TranslateMessage. Such a key counts exactly when the
// real key would: one that types a character or is in the list, not a mode
// key (Shift in Microsoft Pinyin, the Hangul key), a modifier or a lock key.
// Where the real key cannot be had (no imm32, or it answers VK_PROCESSKEY,
// as it does inside a modal loop such as moving the window or the system
// menu, whose own TranslateMessage came first), the key most likely types a
// character, so it counts.
#include "platform/keyboard/win32_key_rule.h"

namespace {

// The few message and key codes the rule needs, as <windows.h> defines them.
constexpr unsigned int WmKeyDown = 0x0100;
constexpr unsigned int WmChar = 0x0102;

constexpr std::uintptr_t VkPrior = 0x21;
constexpr std::uintptr_t VkNext = 0x22;
constexpr std::uintptr_t VkEnd = 0x23;
constexpr std::uintptr_t VkHome = 0x24;
constexpr std::uintptr_t VkLeft = 0x25;
constexpr std::uintptr_t VkUp = 0x26;
constexpr std::uintptr_t VkRight = 0x27;
constexpr std::uintptr_t VkDown = 0x28;
constexpr std::uintptr_t VkInsert = 0x2D;
constexpr std::uintptr_t VkDelete = 0x2E;
constexpr std::uintptr_t VkF1 = 0x70;
constexpr std::uintptr_t VkF9 = 0x78;
constexpr std::uintptr_t VkProcessKey = 0xE5;

bool IsEditingArrowOrFunctionKey(std::uintptr_t virtualKey)
{
    switch (virtualKey) {
    case VkInsert: case VkDelete: case VkHome: case VkEnd: case VkPrior: case VkNext:
    case VkLeft: case VkUp: case VkRight: case VkDown:
        return true;
    default:
        return virtualKey >= VkF1 && virtualKey <= VkF9;
    }
}

}  // namespace

bool Win32KeyCounts(unsigned int message, std::uintptr_t wParam, HeldModifiers held, RealKey real)
{
    // AltGr is Ctrl+Alt to Windows. A character it types counts, as it does in
    // the X11 program: on many layouts AltGr is how '@', '{' or the euro sign are
    // typed at all. Ctrl+Alt with a key that types nothing (Ctrl+Alt+Insert) has
    // no character and does not count, nor does any key-down with Alt held.
    if (message == WmChar)
        return !held.alt || held.ctrl;
    if (message != WmKeyDown || held.alt)
        return false;
    if (wParam != VkProcessKey)
        return IsEditingArrowOrFunctionKey(wParam);
    if (real.virtualKey == VkProcessKey || real.virtualKey == 0)
        return true;
    return real.typesCharacter || IsEditingArrowOrFunctionKey(real.virtualKey);
}
