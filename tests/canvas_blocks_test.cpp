// Canvas pixels copied into a window buffer of another scale: whole blocks,
// only the rectangle asked for, never past the buffer's edge.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/graphics/canvas.h"
#include "platform/graphics/canvas_blocks.h"

namespace {

constexpr std::uint32_t Untouched = 0xDEADBEEF;

// A buffer of `width` x `height` target pixels with a guard row after it.
struct Buffer {
    Buffer(int width, int height, int scale, int originX = 0, int originY = 0, std::uint32_t setBits = 0)
        : pixels(static_cast<size_t>(width) * (height + 1), Untouched),
          target{pixels.data(), width, height, scale, originX, originY, setBits}
    {
    }
    std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * target.width + x]; }
    std::vector<std::uint32_t> pixels;
    BlockTarget target;
};

// Canvas pixel (x, y) holds a colour made of its place, so a misplaced copy shows.
void Paint(Canvas& canvas)
{
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            canvas.SetPixel(x, y, static_cast<std::uint32_t>(0x010000 * x + y));
}

TEST(CanvasBlocks, EachCanvasPixelOfTheRectBecomesAWholeBlockInPlace)
{
    for (int scale : {1, 2, 3}) {
        SCOPED_TRACE(scale);
        Canvas canvas;
        ASSERT_TRUE(canvas.Allocate(8, 6));
        Paint(canvas);
        Buffer buffer(8 * scale, 6 * scale, scale);
        const PixelRect rect{2, 1, 4, 3};
        CopyCanvasBlocks(canvas, rect, buffer.target);
        for (int y = 0; y < 6 * scale; ++y)
            for (int x = 0; x < 8 * scale; ++x) {
                int canvasX = x / scale;
                int canvasY = y / scale;
                bool inside = canvasX >= rect.left && canvasX <= rect.right && canvasY >= rect.top &&
                              canvasY <= rect.bottom;
                ASSERT_EQ(buffer.At(x, y), inside ? canvas.Pixel(canvasX, canvasY) : Untouched) << x << "," << y;
            }
    }
}

TEST(CanvasBlocks, StopsAtTheEdgesOfTheCanvasAndOfTheBuffer)
{
    Canvas canvas;
    ASSERT_TRUE(canvas.Allocate(10, 4));
    Paint(canvas);
    // A window narrower than the canvas (6 canvas pixels at scale 2) but taller (5).
    Buffer buffer(12, 10, 2);
    CopyCanvasBlocks(canvas, {-3, -3, 20, 20}, buffer.target);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 12; ++x) {
            bool fromCanvas = y < 8;  // the canvas has 4 rows; the guard row is row 10
            ASSERT_EQ(buffer.At(x, y), fromCanvas ? canvas.Pixel(x / 2, y / 2) : Untouched) << x << "," << y;
        }
}

TEST(CanvasBlocks, AStripTakesTheBlocksOfItsOwnCornerWithTheBitsItAsksFor)
{
    Canvas canvas;
    ASSERT_TRUE(canvas.Allocate(10, 8));
    Paint(canvas);
    const struct {
        int scale, originX, originY;
        std::uint32_t setBits;
    } cases[] = {{1, 3, 2, 0}, {2, 3, 2, 0}, {3, 1, 5, 0}, {1, 3, 2, 0xFF000000}, {2, 0, 0, 0xFF000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " at " << c.originX << "," << c.originY
                                        << " bits " << c.setBits);
        // Four canvas pixels by two; the rect asked for reaches past it on every side.
        Buffer strip(4 * c.scale, 2 * c.scale, c.scale, c.originX, c.originY, c.setBits);
        CopyCanvasBlocks(canvas, {0, 0, 9, 7}, strip.target);
        for (int y = 0; y < 2 * c.scale + 1; ++y)
            for (int x = 0; x < 4 * c.scale; ++x) {
                const bool inside = y < 2 * c.scale;
                ASSERT_EQ(strip.At(x, y),
                          inside ? (canvas.Pixel(c.originX + x / c.scale, c.originY + y / c.scale) | c.setBits)
                                 : Untouched)
                    << x << "," << y;
            }
    }
}

}  // namespace
