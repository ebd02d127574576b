// Lengths of a window at a compositor's fractional scale (given in 120ths, as
// wp_fractional_scale_v1 sends it): logical to physical and back. Free of
// Wayland headers so that the tests link it alone.
#pragma once

#include <cstdint>

// A scale of 180 is 1.5.
constexpr std::uint32_t FractionalScaleDenominator = 120;

// The physical length of `logical` at `scale120` (above 0), rounded half away
// from zero as the protocol asks of toplevels.
int PhysicalLength(int logical, std::uint32_t scale120);
// The logical length whose physical length at `scale120` (above 0) comes
// nearest `physical`: the window's size where the compositor leaves it to us.
int LogicalLength(int physical, std::uint32_t scale120);
