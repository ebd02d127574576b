// The X11 form of the rule: keys that type a character, the editing and arrow
// keys and F1 to F9 count; modifiers and lock keys alone, F10 and above, and
// anything pressed with Alt do not.
#include "platform/keyboard/x11_key_rule.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace {

bool IsEditingOrArrowKey(unsigned long keysym)
{
    switch (keysym) {
    case XK_Insert: case XK_Delete: case XK_Home: case XK_End: case XK_Prior: case XK_Next:
    case XK_Left: case XK_Up: case XK_Right: case XK_Down:
    case XK_KP_Insert: case XK_KP_Delete: case XK_KP_Home: case XK_KP_End: case XK_KP_Prior:
    case XK_KP_Next: case XK_KP_Left: case XK_KP_Up: case XK_KP_Right: case XK_KP_Down:
        return true;
    default:
        return false;
    }
}

bool IsModifierOrLock(unsigned long keysym)
{
    return (keysym >= XK_Shift_L && keysym <= XK_Hyper_R) || keysym == XK_Num_Lock ||
           keysym == XK_Scroll_Lock || keysym == XK_Mode_switch || keysym == XK_ISO_Level3_Shift;
}

}  // namespace

bool X11KeyCounts(unsigned long keysym, unsigned int state, int typedCount)
{
    if (state & Mod1Mask)
        return false;
    if (keysym >= XK_F1 && keysym <= XK_F9)
        return true;
    if (keysym >= XK_F10 && keysym <= XK_F35)
        return false;
    if (IsModifierOrLock(keysym))
        return false;
    return IsEditingOrArrowKey(keysym) || typedCount > 0;
}
