// How the X11 driver learns the desktop's scale, as GTK and Qt programs do:
// GDK_SCALE where it is set, else the Xft.dpi resource of the root window's
// RESOURCE_MANAGER property over 96. Free of X headers, so tested anywhere.
#pragma once

#include <cstddef>

// The value of the Xft.dpi line of RESOURCE_MANAGER's text (resource lines
// "name:<blanks>value", one a line). False where there is no such line or its
// value is no positive number.
bool ReadXftDpi(const char* resources, std::size_t length, double& dotsPerInch);

// The whole scale to draw at: GDK_SCALE where it is a positive number (null
// where it is not set), else Xft.dpi / 96, else 1.
int X11WholeScale(const char* resources, std::size_t length, const char* gdkScale);
