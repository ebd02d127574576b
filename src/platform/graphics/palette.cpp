// The VGA default palette: 16 standard colours, 16 greys, nine blocks of 24
// hues (three brightnesses, three saturations each), and 8 blacks. The adapter
// stores 6 bits per channel; shifting by two gives the familiar 0..252 values.
#include "platform/graphics/palette.h"

#include <array>

namespace {

struct Rgb6 {
    std::uint8_t r, g, b;
};

constexpr std::array<Rgb6, 16> Standard = {{{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                            {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                            {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                            {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}}};

constexpr std::array<std::uint8_t, 16> Greys = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// Five channel levels from low to high, one set per brightness and saturation.
constexpr std::uint8_t HueLevels[9][5] = {
    {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};

// One turn round the colour wheel from blue in 24 steps: each step moves one
// channel one level up or down.
constexpr Rgb6 HueStep(const std::uint8_t* v, int hue)
{
    int phase = hue / 4;
    int k = hue % 4;
    switch (phase) {
    case 0: return {v[k], v[0], v[4]};      // blue to magenta
    case 1: return {v[4], v[0], v[4 - k]};  // magenta to red
    case 2: return {v[4], v[k], v[0]};      // red to yellow
    case 3: return {v[4 - k], v[4], v[0]};  // yellow to green
    case 4: return {v[0], v[4], v[k]};      // green to cyan
    default: return {v[0], v[4 - k], v[4]}; // cyan to blue
    }
}

constexpr std::uint32_t Pack(Rgb6 c)
{
    return (std::uint32_t{c.r} << 18) | (std::uint32_t{c.g} << 10) | (std::uint32_t{c.b} << 2);
}

constexpr std::array<std::uint32_t, 256> BuildPalette()
{
    std::array<std::uint32_t, 256> palette{};
    for (int i = 0; i < 16; ++i)
        palette[i] = Pack(Standard[i]);
    for (int i = 0; i < 16; ++i)
        palette[16 + i] = Pack({Greys[i], Greys[i], Greys[i]});
    for (int block = 0; block < 9; ++block)
        for (int hue = 0; hue < 24; ++hue)
            palette[32 + block * 24 + hue] = Pack(HueStep(HueLevels[block], hue));
    return palette;  // 248 to 255 stay black
}

constexpr std::array<std::uint32_t, 256> Palette = BuildPalette();

}  // namespace

std::uint32_t PaletteRgb(std::uint8_t colour)
{
    return Palette[colour];
}
