// The window's icon as _NET_WM_ICON holds it, made at build time from the
// packaged icon PNGs (packaging/icons/icon_cardinals.py): for each size its
// width, its height, then its 0xAARRGGBB pixels row after row. Read-only data.
#pragma once

#include <cstddef>

// Xlib wants a format-32 property as longs, whatever their size.
extern const unsigned long IconCardinals[];
extern const std::size_t IconCardinalCount;
