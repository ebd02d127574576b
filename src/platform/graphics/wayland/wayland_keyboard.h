// Keys of the Wayland window: the seat's keyboard, its keymap read with
// xkbcommon, each pressed key judged by the keysym rule X11 shares.
// Its callbacks run where the connection is dispatched: on the window thread,
// with the drawing lock held (wayland_driver.cpp).
#pragma once

#include <wayland-client.h>

// Watches the seat for a keyboard; keys that count go to ReportWindowEvent.
void WatchSeat(wl_seat* seat);
// Lets go of the keyboard, its keymap and the seat.
void ForgetSeat();
