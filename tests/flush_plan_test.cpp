// A flush's plan, with a stand-in compositor that holds and lets go of the
// window's buffers in any order: each buffer copied by the plan equals the
// canvas, and the compositor's picture, updated only where the plan damages,
// equals it too.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/graphics/flush_plan.h"

namespace {

constexpr int Width = 12;
constexpr int Height = 9;
using Pixels = std::vector<std::uint32_t>;
const PixelRect Bounds{0, 0, Width - 1, Height - 1};

struct Buffer {
    Pixels pixels = Pixels(Width * Height, 0);
    BufferContent content;
    bool held = false;
};

void CopyRect(const Pixels& from, Pixels& to, const PixelRect& rect)
{
    for (int y = rect.top; y <= rect.bottom; ++y)
        for (int x = rect.left; x <= rect.right; ++x)
            to[static_cast<size_t>(y) * Width + x] = from[static_cast<size_t>(y) * Width + x];
}

// The graphics core's side: draws on the model canvas and tells the history.
struct Painting {
    Pixels canvas = Pixels(Width * Height, 0);
    PixelRect drawn;
    DrawingHistory history;

    void Draw(const DrawnShape& shape)
    {
        for (int y = shape.rect.top; y <= shape.rect.bottom; ++y)
            for (int x = shape.rect.left; x <= shape.rect.right; ++x) {
                const bool set = shape.kind != DrawnShape::Kind::Stencil ||
                                 (shape.mask[y - shape.rect.top] & (0x80 >> (x - shape.rect.left)));
                if (set)
                    canvas[static_cast<size_t>(y) * Width + x] = shape.rgb;
            }
        drawn = shape.blanksCanvas ? PixelRect() : Union(drawn, shape.rect);
        history.Note(shape);
    }

    void Clear()
    {
        DrawnShape clear;
        clear.kind = DrawnShape::Kind::Solid;
        clear.rect = Bounds;
        clear.blanksCanvas = true;
        Draw(clear);
    }
};

// A picture much as the clock draws one: a line of text whose bits change,
// and squares in a few places, filled or outlined, some overlapping.
void DrawPicture(Painting& painting, std::mt19937& random, int drawings)
{
    painting.Clear();
    static std::uint8_t masks[64][3];
    for (int i = 0; i < drawings; ++i) {
        DrawnShape shape;
        shape.rgb = 0xFFFFFF;
        const int place = static_cast<int>(random() % 6);
        if (random() % 3 == 0) {
            std::uint8_t* mask = masks[i % 64];
            for (int row = 0; row < 3; ++row)
                mask[row] = static_cast<std::uint8_t>(random() % 2 ? 0xA0 : 0x60);
            shape.kind = DrawnShape::Kind::Stencil;
            shape.rect = {place, 0, place + 3, 2};
            shape.mask = mask;
            shape.maskStride = 1;
        } else {
            shape.kind = DrawnShape::Kind::Solid;
            const int top = 3 + static_cast<int>(random() % 4);
            shape.rect = {place, top, place + 1 + static_cast<int>(random() % 3), top + 1};
            shape.rgb = random() % 4 == 0 ? 0x808080 : 0xFFFFFF;
        }
        painting.Draw(shape);
    }
}

TEST(FlushPlan, BuffersHeldAndReleasedInAnyOrderAlwaysShowTheCanvasAndTheDamageCoversEveryChange)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        Painting painting;
        std::vector<Buffer> buffers(1 + seed % 4);
        Pixels shown(Width * Height, 0);  // what the compositor shows of the window
        BufferContent committed;
        FlushPlan plan;
        for (int step = 0; step < 60; ++step) {
            // Now and then more drawings than the history keeps, or a new size
            // (every buffer made anew, blank, and the whole window damaged).
            const bool crowded = random() % 17 == 0;
            DrawPicture(painting, random, crowded ? static_cast<int>(DrawingHistory::MaxDrawings) + 5
                                                  : 2 + static_cast<int>(random() % 6));
            if (random() % 23 == 0) {
                for (Buffer& buffer : buffers)
                    buffer = Buffer();
                committed = BufferContent();
            }
            // The compositor lets go of any it held, in any order; a commit takes any free one.
            for (Buffer& buffer : buffers)
                if (buffer.held && random() % 2 == 0)
                    buffer.held = false;
            std::vector<Buffer*> free;
            for (Buffer& buffer : buffers)
                if (!buffer.held)
                    free.push_back(&buffer);
            if (free.empty())
                continue;
            Buffer& buffer = *free[random() % free.size()];
            PlanFlush(painting.history, buffer.content, committed, Bounds, painting.drawn, plan);
            for (const PixelRect& part : plan.copy)
                CopyRect(painting.canvas, buffer.pixels, part);
            buffer.content = {false, painting.history.Now(), painting.drawn};
            if (plan.damageAll)
                shown = buffer.pixels;
            for (const PixelRect& part : plan.damage)
                CopyRect(buffer.pixels, shown, part);
            committed = buffer.content;
            buffer.held = true;
            ASSERT_EQ(buffer.pixels, painting.canvas) << "seed " << seed << ", step " << step;
            ASSERT_EQ(shown, painting.canvas) << "seed " << seed << ", step " << step;
        }
    }
}

// A buffer a second behind takes only what changed: the picture drawn again
// alike costs nothing, and one square that changed costs that square.
TEST(FlushPlan, APictureDrawnAgainAlikeCopiesAndDamagesOnlyWhatChanged)
{
    Painting painting;
    DrawnShape square;
    square.kind = DrawnShape::Kind::Solid;
    square.rgb = 0xFFFFFF;
    square.rect = {2, 2, 4, 4};
    painting.Clear();
    painting.Draw(square);
    const BufferContent before{false, painting.history.Now(), painting.drawn};
    FlushPlan plan;

    painting.Clear();
    painting.Draw(square);
    PlanFlush(painting.history, before, before, Bounds, painting.drawn, plan);
    EXPECT_TRUE(plan.copy.empty());
    EXPECT_TRUE(plan.damage.empty());
    EXPECT_FALSE(plan.damageAll);

    painting.Clear();
    square.rect = {6, 2, 8, 4};
    painting.Draw(square);
    PlanFlush(painting.history, before, before, Bounds, painting.drawn, plan);
    ASSERT_EQ(plan.damage.size(), 1u);  // both squares share their rows: one band
    EXPECT_EQ(plan.damage[0].left, 2);
    EXPECT_EQ(plan.damage[0].right, 8);
    // A fresh buffer takes what the picture drew, and the first commit damages all.
    PlanFlush(painting.history, BufferContent(), BufferContent(), Bounds, painting.drawn, plan);
    ASSERT_EQ(plan.copy.size(), 1u);
    EXPECT_EQ(plan.copy[0].left, 6);
    EXPECT_TRUE(plan.damageAll);
}

// A buffer the compositor held for longer than the history reaches takes what
// either picture drew, both black beyond it, not the whole canvas.
TEST(FlushPlan, ABufferOlderThanTheHistoryTakesOnlyWhatEitherPictureDrew)
{
    Painting painting;
    DrawnShape square;
    square.kind = DrawnShape::Kind::Solid;
    square.rgb = 0xFFFFFF;
    square.rect = {1, 1, 2, 2};
    painting.Clear();
    painting.Draw(square);
    const BufferContent old{false, painting.history.Now(), painting.drawn};
    for (std::uint32_t picture = 0; picture <= DrawingHistory::KeptPictures; ++picture) {
        painting.Clear();
        square.rect = {4, 3, 6, 5};
        painting.Draw(square);
    }
    FlushPlan plan;
    PlanFlush(painting.history, old, old, Bounds, painting.drawn, plan);
    ASSERT_EQ(plan.copy.size(), 1u);
    EXPECT_EQ(plan.copy[0].left, 1);
    EXPECT_EQ(plan.copy[0].top, 1);
    EXPECT_EQ(plan.copy[0].right, 6);
    EXPECT_EQ(plan.copy[0].bottom, 5);
}

// A canvas made smaller keeps its history: nothing the plan names lies beyond it.
TEST(FlushPlan, EveryRectangleLiesWithinTheCanvas)
{
    Painting painting;
    DrawnShape wide;
    wide.kind = DrawnShape::Kind::Pixels;
    wide.rect = {0, 0, Width - 1, Height - 1};
    painting.Clear();
    painting.Draw(wide);
    const PixelRect smaller{0, 0, 4, 3};
    FlushPlan plan;
    const BufferContent old{false, {0, 0}, Bounds};
    PlanFlush(painting.history, old, old, smaller, painting.drawn, plan);
    ASSERT_FALSE(plan.copy.empty());
    for (const auto* parts : {&plan.copy, &plan.damage})
        for (const PixelRect& part : *parts) {
            EXPECT_LE(part.right, smaller.right);
            EXPECT_LE(part.bottom, smaller.bottom);
        }
}

}  // namespace
