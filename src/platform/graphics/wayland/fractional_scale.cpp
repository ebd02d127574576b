// Logical to physical lengths at a fractional scale, and the blocks in them.
#include "platform/graphics/wayland/fractional_scale.h"

#include <algorithm>
#include <cstdint>

#include "platform/graphics/whole_scale.h"

namespace {

// Lengths are never negative, so half away from zero is half up.
int RoundedQuotient(long long numerator, long long denominator)
{
    return static_cast<int>(std::min<long long>((2 * numerator + denominator) / (2 * denominator), INT32_MAX));
}

int PhysicalLength(int logical, std::uint32_t scale120)
{
    return RoundedQuotient(static_cast<long long>(logical) * scale120, FractionalScaleDenominator);
}

}  // namespace

int FractionalBlockScale(std::uint32_t scale120)
{
    return WholeScale(static_cast<double>(scale120) / FractionalScaleDenominator);
}

FractionalLayout FractionalScaleLayout(int logicalWidth, int logicalHeight, std::uint32_t scale120)
{
    FractionalLayout layout;
    layout.bufferWidth = PhysicalLength(logicalWidth, scale120);
    layout.bufferHeight = PhysicalLength(logicalHeight, scale120);
    layout.blockScale = FractionalBlockScale(scale120);
    layout.areaWidth = layout.bufferWidth / layout.blockScale;
    layout.areaHeight = layout.bufferHeight / layout.blockScale;
    return layout;
}

int LogicalLength(int physical, std::uint32_t scale120)
{
    return RoundedQuotient(static_cast<long long>(physical) * FractionalScaleDenominator, scale120);
}
