// Which key presses in the window count for KeyPressed, decided from the
// key's symbol. X11 and xkbcommon (Wayland) name keys by the same keysyms.
#pragma once

#include <cstdint>

// `keysym` is the symbol the key gives at its current level (shifted,
// AltGr, ...); `altHeld` whether an Alt key was down.
bool KeysymCounts(std::uint32_t keysym, bool altHeld);
