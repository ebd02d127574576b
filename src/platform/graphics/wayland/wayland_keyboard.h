// Keys of the Wayland window: the seat's keyboard, its keymap read with
// xkbcommon, each pressed key judged by the keysym rule X11 shares.
// Used by the thread that owns the connection; no lock.
#pragma once

#include <wayland-client.h>

// Watches the seat for a keyboard; keys that count go to ReportWindowEvent.
void WatchSeat(wl_seat* seat);
// Lets go of the keyboard, its keymap and the seat.
void ForgetSeat();
