// The Windows driver's choice of drawing area and of its window's size.
#include "platform/graphics/win32/size_rule.h"

namespace {

// The whole frame on one side, and on the top or bottom.
int SideFrame(const FrameMetrics& frame)
{
    return frame.frameWidth + frame.paddedBorder;
}

int TopFrame(const FrameMetrics& frame)
{
    return frame.frameHeight + frame.paddedBorder;
}

}  // namespace

ScreenRoom Win32ScreenRoom(const ScreenMetrics& metrics)
{
    ScreenRoom maximised{metrics.fullScreenWidth, metrics.fullScreenHeight, true};
    // A normal window as large as the screen: its frame and caption take the rest.
    ScreenRoom normal{metrics.screenWidth - 2 * SideFrame(metrics.frame),
                      metrics.screenHeight - 2 * TopFrame(metrics.frame) - metrics.frame.captionHeight, false};
    if (normal.width > maximised.width ||
        (normal.width == maximised.width && normal.height > maximised.height))
        return normal;
    return maximised;
}

WindowSize Win32NormalWindowSize(const FrameMetrics& frame, int clientWidth, int clientHeight)
{
    return {clientWidth + 2 * SideFrame(frame), clientHeight + 2 * TopFrame(frame) + frame.captionHeight};
}
