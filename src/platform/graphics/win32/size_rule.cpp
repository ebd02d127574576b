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

ScreenRoom Win32MonitorRoom(const MonitorArea& monitor, const FrameMetrics& frame, unsigned dpi)
{
    ScreenMetrics metrics;
    metrics.fullScreenWidth = monitor.workWidth;
    metrics.fullScreenHeight = monitor.workHeight - frame.captionHeight;
    metrics.screenWidth = monitor.width;
    metrics.screenHeight = monitor.height;
    metrics.frame = frame;
    ScreenRoom room = Win32ScreenRoom(metrics);
    room.desktopScale = dpi != 0 ? dpi / StandardDotsPerInch : 1;
    room.screenWidth = monitor.width;
    room.screenHeight = monitor.height;
    return room;
}

WindowSize Win32NormalWindowSize(const FrameMetrics& frame, int clientWidth, int clientHeight)
{
    return {clientWidth + 2 * SideFrame(frame), clientHeight + 2 * TopFrame(frame) + frame.captionHeight};
}

WindowSize Win32ClientSize(const FrameMetrics& frame, WindowSize window)
{
    return {window.width - 2 * SideFrame(frame), window.height - 2 * TopFrame(frame) - frame.captionHeight};
}
