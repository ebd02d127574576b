// Desktop scale to the whole blocks the drivers draw.
#include "platform/graphics/whole_scale.h"

namespace {

// Far beyond any screen; it keeps the conversion to int defined.
constexpr int LargestScale = 100;

}  // namespace

int WholeScale(double desktopScale)
{
    // Written so that a NaN fails both tests.
    if (!(desktopScale >= 2.0))
        return 1;
    if (!(desktopScale < LargestScale))
        return LargestScale;
    return static_cast<int>(desktopScale);
}
