// What a window driver hands the keyboard companion: the keys that count,
// already judged by the platform's key rule, and the window's closing.
#pragma once

enum class WindowEvent {
    Key,     // a key that counts
    Closed,  // the user closed the window
};

// The window thread (a test's own thread on the memory driver), no lock of the
// core's held. Takes the key buffer's lock. Taken between StartKeyboard and
// StopKeyboard, dropped before and after.
void ReportWindowEvent(WindowEvent event);
