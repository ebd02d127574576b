// Which key presses in the X11 window count for KeyPressed.
#pragma once

// `keysym` and `state` come from the key event, `typedCount` is how many
// characters XLookupString made of it.
bool X11KeyCounts(unsigned long keysym, unsigned int state, int typedCount);
