// The program's own XCB connection to the X server: opened when the screen is
// measured (x11_placement.h) and kept for drawing; what the screen's pixels
// look like; atoms; and the one way out when a connection is lost.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

#include "platform/graphics/driver.h"

// How the server wants the root visual's pixels in an image.
struct PixelFormat {
    std::uint8_t depth = 0;
    std::uint8_t bitsPerPixel = 0;  // 8, 16, 24 or 32
    std::uint8_t scanlinePad = 32;  // rows of an image are padded to this many bits
    bool lsbFirst = true;           // the server's image byte order
    std::uint8_t shifts[3] = {};    // red, green, blue: where each channel's bits start
    std::uint8_t bits[3] = {};      // and how many there are

    // The visual's pixel value for a canvas colour 0x00RRGGBB.
    std::uint32_t Value(std::uint32_t rgb) const;
    int RowBytes(int width) const;
};

// The desktop's scale (x11_scale.h), read from the server now. Either thread.
double DesktopScale();
// The reason a display named by DISPLAY (or none) cannot be reached.
void DisplayUnreachable(Reason& whyNot);

// The connection, its screen and pixel format: set by the program's thread
// before the window thread starts and only read afterwards until CloseWindow
// has joined that thread; XCB itself locks the connection for each request.
xcb_connection_t* ServerConnection();
const xcb_screen_t& ServerScreen();
// False, with the reason, when the screen's visual is not TrueColor or its
// pixels cannot be written by us.
bool ReadPixelFormat(PixelFormat& format, Reason& whyNot);
xcb_atom_t InternAtom(const char* name);
void CloseServerConnection();

// Ends the process with one line saying what happened to the connection:
// the server gone, or the connection closed by the server while it lives
// on (another client killed it). Straight to the system, any thread.
[[noreturn]] void ConnectionLost();
