// The keyboard and delay companion of the graphics window.
#pragma once

#include <cstdint>

// True once a key that counts was pressed in the graphics window, or the
// window was closed; nothing takes the key out again.
bool KeyPressed();
// Sleeps for the given number of milliseconds.
void Delay(std::uint16_t milliseconds);

// Platform start: empties the buffer and takes the window's keys from then on
// (key_hook.h). Exit step: takes no more.
void StartKeyboard();
void StopKeyboard();
