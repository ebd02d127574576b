// The bounds of the window's lengths and scales.
#include "platform/graphics/wayland/window_lengths.h"

#include <algorithm>

#include "platform/graphics/wayland/fractional_scale.h"

int BoundedOutputScale(std::int32_t told)
{
    return std::clamp<std::int32_t>(told, 1, MaxOutputScale);
}

std::uint32_t BoundedFractionalScale(std::uint32_t told)
{
    if (told == 0)
        return 0;
    return std::clamp<std::uint32_t>(told, FractionalScaleDenominator, MaxOutputScale * FractionalScaleDenominator);
}

int BoundedLogicalLength(std::int64_t wanted, int roomPhysical, std::uint32_t scale120)
{
    const std::int64_t physical = std::clamp(roomPhysical, 1, MaxBufferSide);
    const std::int64_t scale = std::max<std::uint32_t>(scale120, FractionalScaleDenominator);
    // The longest logical length whose physical length, rounded half away from
    // zero, stays within the room: length x scale below room + one half.
    const std::int64_t longest =
        std::max<std::int64_t>(1, (physical * FractionalScaleDenominator + FractionalScaleDenominator / 2 - 1) / scale);
    return static_cast<int>(std::clamp<std::int64_t>(wanted, 1, longest));
}

int BoundedRoomLength(std::int64_t logical, int scale, int screen)
{
    std::int64_t physical = std::clamp<std::int64_t>(logical, 0, INT32_MAX) * BoundedOutputScale(scale);
    if (screen > 0)
        physical = std::min<std::int64_t>(physical, screen);
    return static_cast<int>(std::clamp<std::int64_t>(physical, 1, MaxBufferSide));
}
