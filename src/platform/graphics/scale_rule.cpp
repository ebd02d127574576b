// The desktop's scale to whole blocks, bounded by the face.
#include "platform/graphics/scale_rule.h"

#include <algorithm>

int BlockScale(int roomWidth, int roomHeight, double desktopScale)
{
    // The largest block that still holds the face; a room too small for it at
    // scale 1 keeps scale 1.
    const int fits = std::max(1, std::min(roomWidth / FaceWidth, roomHeight / FaceHeight));
    // Written so that a NaN fails the first test; past `fits` the value no
    // longer matters, which keeps the conversion to int defined.
    if (!(desktopScale >= 1))
        return 1;
    if (desktopScale >= fits)
        return fits;
    return static_cast<int>(desktopScale);
}

DrawingArea ChooseDrawingArea(const ScreenRoom& room)
{
    DrawingArea area;
    area.scale = BlockScale(room.width, room.height, room.desktopScale);
    area.width = std::max(1, room.width / area.scale);
    area.height = std::max(1, room.height / area.scale);
    area.maximised = room.maximised;
    return area;
}
