// The rules of a window's geometry: whole blocks of the monitor's scale, and
// the face whole wherever the monitor holds it.
#include "platform/graphics/window_geometry.h"

#include <algorithm>

namespace {

// A side of the drawing area for a window side of `length` window pixels: its
// whole blocks, or the face's side where the window is smaller and the screen
// holds the face, or the screen where even that is smaller; at least 1.
int AreaLength(int length, int faceLength, int screenLength, int block)
{
    const int inBlocks = std::max(length, 0) / block;
    const int screenBlocks = std::max(screenLength, 0) / block;
    return std::max({1, inBlocks, std::min(faceLength, screenBlocks)});
}

// Where a monitor says nothing of its screen, the room is all that is known of it.
int ScreenLength(int screen, int room)
{
    return screen > 0 ? screen : room;
}

DrawingArea AreaFor(WindowSize size, const ScreenRoom& monitor, int block, const PictureExtent& face)
{
    DrawingArea area;
    area.scale = block;
    area.width = AreaLength(size.width, face.width, ScreenLength(monitor.screenWidth, monitor.width), block);
    area.height = AreaLength(size.height, face.height, ScreenLength(monitor.screenHeight, monitor.height), block);
    return area;
}

}  // namespace

int BlockScale(int roomWidth, int roomHeight, double desktopScale, const PictureExtent& face)
{
    // The largest block that still holds the face; a room too small for it at
    // scale 1 keeps scale 1.
    const int fits = std::max(1, std::min(roomWidth / face.width, roomHeight / face.height));
    // Written so that a NaN fails the first test; past `fits` the value no
    // longer matters, which keeps the conversion to int defined.
    if (!(desktopScale >= 1))
        return 1;
    if (desktopScale >= fits)
        return fits;
    return static_cast<int>(desktopScale);
}

WindowGeometry OnMonitor(const WindowGeometry& now, const ScreenRoom& monitor, const PictureExtent& face)
{
    WindowGeometry next = now;
    next.monitor = monitor;
    const int block = BlockScale(monitor.width, monitor.height, monitor.desktopScale, face);
    const DrawingArea inRoom = AreaFor({monitor.width, monitor.height}, monitor, block, face);
    next.wanted = {inRoom.width * block, inRoom.height * block};
    // A room that cannot hold the face (a tiny work area) gets a window of the
    // face's own size rather than a maximised one that would cut it.
    const bool roomHoldsArea = next.wanted.width <= std::max(monitor.width, 1) &&
                               next.wanted.height <= std::max(monitor.height, 1);
    next.area = next.given.width > 0 && next.given.height > 0 ? AreaFor(next.given, monitor, block, face) : inRoom;
    next.area.maximised = monitor.maximised && roomHoldsArea;
    return next;
}

WindowGeometry Resized(const WindowGeometry& now, WindowSize given, const PictureExtent& face)
{
    WindowGeometry next = now;
    next.given = {std::max(given.width, 1), std::max(given.height, 1)};
    const bool maximised = now.area.maximised;
    next.area = AreaFor(next.given, now.monitor, now.area.scale, face);
    next.area.maximised = maximised;
    return next;
}
