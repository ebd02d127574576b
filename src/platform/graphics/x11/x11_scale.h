// How the X11 driver learns the desktop's scale, as GTK programs do:
// GDK_SCALE where it is set, else the Xft.dpi resource of the root window's
// RESOURCE_MANAGER property over 96. Free of X headers, so tested anywhere.
#pragma once

#include <cstddef>

// The value of the Xft.dpi line of RESOURCE_MANAGER's text (resource lines
// "name:<blanks>value", one a line). False where there is no such line or its
// value is no positive number.
bool ReadXftDpi(const char* resources, std::size_t length, double& dotsPerInch);

// The desktop's scale: GDK_SCALE wherever it is set (null where it is not),
// read as GTK reads it: the leading whole number as atol takes it, 0 or less
// (an empty or unreadable value too) meaning 1; else Xft.dpi / 96; else 1.
double X11DesktopScale(const char* resources, std::size_t length, const char* gdkScale);
