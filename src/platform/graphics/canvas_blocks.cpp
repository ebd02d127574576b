// Canvas pixels into a buffer of another scale, as whole blocks.
#include "platform/graphics/canvas_blocks.h"

#include <cstring>

void CopyCanvasBlocks(const Canvas& canvas, const PixelRect& rect, const BlockTarget& target)
{
    const int scale = target.scale;
    const PixelRect targetBounds{target.originX, target.originY, target.originX + target.width / scale - 1,
                                 target.originY + target.height / scale - 1};
    const PixelRect visible = Intersection(Intersection(rect, canvas.Bounds()), targetBounds);
    if (visible.Empty())
        return;
    const size_t rowBytes = static_cast<size_t>(visible.Width()) * scale * sizeof(std::uint32_t);
    for (int y = visible.top; y <= visible.bottom; ++y) {
        const std::uint32_t* from = canvas.Pixels() + static_cast<long>(y) * canvas.Width() + visible.left;
        std::uint32_t* first = target.pixels + static_cast<long>(y - target.originY) * scale * target.width +
                               static_cast<long>(visible.left - target.originX) * scale;
        const std::uint32_t bits = target.setBits;
        if (scale == 1 && bits == 0) {
            std::memcpy(first, from, rowBytes);
        } else if (scale == 1) {
            // A loop the compiler turns into wide moves: the common case of a
            // buffer that wants its unused byte set.
            for (int x = 0; x < visible.Width(); ++x)
                first[x] = from[x] | bits;
        } else {
            std::uint32_t* to = first;
            for (int x = 0; x < visible.Width(); ++x) {
                const std::uint32_t pixel = from[x] | bits;
                for (int copy = 0; copy < scale; ++copy)
                    *to++ = pixel;
            }
        }
        for (int repeat = 1; repeat < scale; ++repeat)
            std::memcpy(first + static_cast<long>(repeat) * target.width, first, rowBytes);
    }
}

PixelRect CanvasRectUnder(const PixelRect& windowRect, int scale)
{
    return {windowRect.left / scale, windowRect.top / scale, windowRect.right / scale, windowRect.bottom / scale};
}
