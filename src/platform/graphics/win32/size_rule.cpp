// The Windows driver's choice of drawing area.
#include "platform/graphics/win32/size_rule.h"

DrawingArea Win32DrawingArea(const ScreenMetrics& metrics)
{
    DrawingArea maximised{metrics.fullScreenWidth, metrics.fullScreenHeight, true};
    // A normal window as large as the screen: its frame and caption take the rest.
    DrawingArea normal{metrics.screenWidth - 2 * metrics.frameWidth,
                       metrics.screenHeight - 2 * metrics.frameHeight - metrics.captionHeight, false};
    if (normal.width > maximised.width ||
        (normal.width == maximised.width && normal.height > maximised.height))
        return normal;
    return maximised;
}

DrawingArea Win32ScaledDrawingArea(const ScreenMetrics& metrics, int scale)
{
    DrawingArea area = Win32DrawingArea(metrics);
    area.width /= scale;
    area.height /= scale;
    area.scale = scale;
    return area;
}
