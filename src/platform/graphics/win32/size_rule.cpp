// The Windows driver's choice of drawing area.
#include "platform/graphics/win32/size_rule.h"

ScreenRoom Win32ScreenRoom(const ScreenMetrics& metrics)
{
    ScreenRoom maximised{metrics.fullScreenWidth, metrics.fullScreenHeight, true};
    // A normal window as large as the screen: its frame and caption take the rest.
    ScreenRoom normal{metrics.screenWidth - 2 * metrics.frameWidth,
                      metrics.screenHeight - 2 * metrics.frameHeight - metrics.captionHeight, false};
    if (normal.width > maximised.width ||
        (normal.width == maximised.width && normal.height > maximised.height))
        return normal;
    return maximised;
}
