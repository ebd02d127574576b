// The 256-colour default palette of VGA adapters, as 0x00RRGGBB.
#pragma once

#include <cstdint>

std::uint32_t PaletteRgb(std::uint8_t colour);
