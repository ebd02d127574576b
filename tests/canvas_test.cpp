// The pixel rectangle's arithmetic and the canvas's record of what was drawn,
// on canvases of a few pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "platform/graphics/canvas.h"

// Found beside PixelRect, so that failures show the rectangle.
static std::ostream& operator<<(std::ostream& out, const PixelRect& r)
{
    return out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

namespace {

constexpr PixelRect Nothing{};

bool Same(const PixelRect& a, const PixelRect& b)
{
    if (a.Empty() || b.Empty())
        return a.Empty() == b.Empty();
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(PixelRect, BothCornersAreInsideAndAnInvertedRectangleIsEmpty)
{
    const struct {
        PixelRect rect;
        int width;
        int height;
    } cases[] = {
        {{2, 3, 2, 3}, 1, 1},  // one pixel
        {{0, 0, 3, 1}, 4, 2},
        {{-2, -2, 1, 1}, 4, 4},
        {Nothing, 0, 0},
        {{3, 0, 2, 5}, 0, 0},  // right of its own right edge
        {{0, 3, 5, 2}, 0, 0},  // below its own bottom edge
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rect.Width(), c.width) << c.rect;
        EXPECT_EQ(c.rect.Height(), c.height) << c.rect;
        EXPECT_EQ(c.rect.Empty(), c.width == 0) << c.rect;
    }
}

TEST(PixelRect, UnionCoversBothAndIntersectionKeepsWhatTheyShare)
{
    const struct {
        const char* name;
        PixelRect a;
        PixelRect b;
        PixelRect united;
        PixelRect shared;
    } cases[] = {
        {"overlapping", {0, 0, 3, 3}, {2, 1, 5, 2}, {0, 0, 5, 3}, {2, 1, 3, 2}},
        {"one inside the other", {0, 0, 5, 5}, {1, 2, 3, 4}, {0, 0, 5, 5}, {1, 2, 3, 4}},
        {"meeting at one corner pixel", {0, 0, 2, 2}, {2, 2, 4, 4}, {0, 0, 4, 4}, {2, 2, 2, 2}},
        {"side by side, not overlapping", {0, 0, 1, 1}, {2, 0, 3, 1}, {0, 0, 3, 1}, Nothing},
        {"apart", {0, 0, 0, 0}, {5, 5, 6, 6}, {0, 0, 6, 6}, Nothing},
        {"with an empty one", {1, 1, 2, 2}, Nothing, {1, 1, 2, 2}, Nothing},
        {"with an inverted one far away", {1, 1, 2, 2}, {9, 9, 0, 0}, {1, 1, 2, 2}, Nothing},
        {"both empty", Nothing, {4, 4, 3, 3}, Nothing, Nothing},
    };
    for (const auto& c : cases) {
        for (bool swapped : {false, true}) {
            const PixelRect& a = swapped ? c.b : c.a;
            const PixelRect& b = swapped ? c.a : c.b;
            EXPECT_PRED2(Same, Union(a, b), c.united) << c.name << (swapped ? ", swapped" : "");
            EXPECT_PRED2(Same, Intersection(a, b), c.shared) << c.name << (swapped ? ", swapped" : "");
        }
    }
}

TEST(Canvas, ClearDrawnBlanksAndReturnsWhatWasDrawnAndForgetsIt)
{
    constexpr std::uint32_t Lit = 0xFCFCFC;
    const struct {
        const char* name;
        PixelRect first;
        PixelRect second;
        PixelRect cleared;
    } cases[] = {
        {"nothing drawn", Nothing, Nothing, Nothing},
        {"one pixel", {1, 1, 1, 1}, Nothing, {1, 1, 1, 1}},
        {"two apart: the box around both", {0, 0, 0, 0}, {3, 2, 3, 2}, {0, 0, 3, 2}},
        {"the whole canvas", {0, 0, 3, 2}, Nothing, {0, 0, 3, 2}},
    };
    for (const auto& c : cases) {
        Canvas canvas;
        ASSERT_TRUE(canvas.Allocate(4, 3));
        for (const PixelRect& rect : {c.first, c.second})
            if (!rect.Empty()) {
                canvas.FillRect(rect, Lit);
                canvas.NoteDrawn(rect);
            }
        EXPECT_PRED2(Same, canvas.Drawn(), c.cleared) << c.name;
        EXPECT_PRED2(Same, canvas.ClearDrawn(), c.cleared) << c.name;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(canvas.Pixel(x, y), 0u) << c.name << " at " << x << "," << y;
        EXPECT_TRUE(canvas.Drawn().Empty()) << c.name;
        EXPECT_TRUE(canvas.ClearDrawn().Empty()) << c.name << ": a second clear has nothing left";
    }
}

TEST(Canvas, AllocateRefusesAnEmptySizeAndStartsBlack)
{
    Canvas canvas;
    EXPECT_FALSE(canvas.Allocate(0, 3));
    EXPECT_FALSE(canvas.Allocate(4, -1));
    ASSERT_TRUE(canvas.Allocate(2, 2));
    EXPECT_PRED2(Same, canvas.Bounds(), (PixelRect{0, 0, 1, 1}));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(canvas.Pixel(x, y), 0u);
    EXPECT_TRUE(canvas.Drawn().Empty());
}

}  // namespace
