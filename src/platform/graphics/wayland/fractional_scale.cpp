// Logical to physical lengths at a fractional scale.
#include "platform/graphics/wayland/fractional_scale.h"

#include <algorithm>
#include <cstdint>

namespace {

// Lengths are never negative, so half away from zero is half up.
int RoundedQuotient(long long numerator, long long denominator)
{
    return static_cast<int>(std::min<long long>((2 * numerator + denominator) / (2 * denominator), INT32_MAX));
}

}  // namespace

int PhysicalLength(int logical, std::uint32_t scale120)
{
    return RoundedQuotient(static_cast<long long>(logical) * scale120, FractionalScaleDenominator);
}

int LogicalLength(int physical, std::uint32_t scale120)
{
    return RoundedQuotient(static_cast<long long>(physical) * FractionalScaleDenominator, scale120);
}
