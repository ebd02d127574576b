// Keys that type a character count, in every layout and whatever the locale
// (Tab with Shift too);
// so do the editing and arrow keys and F1 to F9. Modifiers and lock keys
// alone, F10 and above, and anything pressed with Alt do not.
#include "platform/keyboard/keysym_rule.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

namespace {

bool IsEditingOrArrowKey(std::uint32_t keysym)
{
    switch (keysym) {
    case XKB_KEY_Insert: case XKB_KEY_Delete: case XKB_KEY_Home: case XKB_KEY_End: case XKB_KEY_Prior:
    case XKB_KEY_Next: case XKB_KEY_Left: case XKB_KEY_Up: case XKB_KEY_Right: case XKB_KEY_Down:
    case XKB_KEY_KP_Insert: case XKB_KEY_KP_Delete: case XKB_KEY_KP_Home: case XKB_KEY_KP_End:
    case XKB_KEY_KP_Prior: case XKB_KEY_KP_Next: case XKB_KEY_KP_Left: case XKB_KEY_KP_Up:
    case XKB_KEY_KP_Right: case XKB_KEY_KP_Down:
        return true;
    default:
        return false;
    }
}

bool IsModifierOrLock(std::uint32_t keysym)
{
    return (keysym >= XKB_KEY_Shift_L && keysym <= XKB_KEY_Hyper_R) || keysym == XKB_KEY_Num_Lock ||
           keysym == XKB_KEY_Scroll_Lock || keysym == XKB_KEY_Mode_switch ||
           (keysym >= XKB_KEY_ISO_Lock && keysym <= XKB_KEY_ISO_Last_Group_Lock);
}

}  // namespace

bool KeysymCounts(std::uint32_t keysym, bool altHeld)
{
    if (altHeld)
        return false;
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F9)
        return true;
    if (keysym >= XKB_KEY_F10 && keysym <= XKB_KEY_F35)
        return false;
    if (IsModifierOrLock(keysym))
        return false;
    // Shift+Tab gives a symbol of its own that stands for no character, yet
    // the key types a tab as it does without Shift (and counts on Windows).
    if (keysym == XKB_KEY_ISO_Left_Tab)
        return true;
    // A symbol that stands for a character types it: letters of any script,
    // digits, punctuation, and Enter, Tab, Backspace and Esc as control characters.
    return IsEditingOrArrowKey(keysym) || xkb_keysym_to_utf32(keysym) != 0;
}
