// Which pixels a buffer kept from an earlier picture has yet to take: never
// fewer than differ, and for a picture drawn again nearly alike, only the
// drawings that changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/graphics/drawing_history.h"

namespace {

// A drawing with its own copy of its mask, replayed on a model canvas.
struct Drawing {
    DrawnShape::Kind kind = DrawnShape::Kind::Solid;
    PixelRect rect;
    std::uint32_t rgb = 0;
    std::vector<std::uint8_t> mask;  // Stencil: one byte a row, bit 7 the leftmost pixel
    bool blanks = false;

    DrawnShape Shape() const
    {
        DrawnShape shape;
        shape.kind = kind;
        shape.rect = rect;
        shape.rgb = rgb;
        shape.mask = mask.empty() ? nullptr : mask.data();
        shape.maskStride = 1;
        shape.blanksCanvas = blanks;
        return shape;
    }
};

constexpr int Width = 8;
constexpr int Height = 8;
using Pixels = std::vector<std::uint32_t>;

Drawing Solid(PixelRect rect, std::uint32_t rgb)
{
    Drawing drawing;
    drawing.rect = rect;
    drawing.rgb = rgb;
    return drawing;
}

Drawing Text(PixelRect rect, std::vector<std::uint8_t> mask)
{
    Drawing drawing;
    drawing.kind = DrawnShape::Kind::Stencil;
    drawing.rect = rect;
    drawing.rgb = 0xAAAAAA;
    drawing.mask = std::move(mask);
    return drawing;
}

Drawing Clear()
{
    Drawing drawing = Solid({0, 0, Width - 1, Height - 1}, 0);
    drawing.blanks = true;
    return drawing;
}

// Draws on the model canvas as the graphics core does; a Pixels drawing
// writes what the history cannot know, so it takes a colour from `noise`.
void Replay(const Drawing& drawing, Pixels& canvas, std::mt19937& noise)
{
    for (int y = drawing.rect.top; y <= drawing.rect.bottom; ++y)
        for (int x = drawing.rect.left; x <= drawing.rect.right; ++x) {
            std::uint32_t& pixel = canvas[static_cast<size_t>(y) * Width + x];
            switch (drawing.kind) {
            case DrawnShape::Kind::Solid:
                pixel = drawing.rgb;
                break;
            case DrawnShape::Kind::Stencil:
                if (drawing.mask[y - drawing.rect.top] & (0x80 >> (x - drawing.rect.left)))
                    pixel = drawing.rgb;
                break;
            case DrawnShape::Kind::Pixels:
                pixel = noise() & 0xFFFFFF;
                break;
            }
        }
}

bool Covered(const std::vector<PixelRect>& rects, int x, int y)
{
    return std::any_of(rects.begin(), rects.end(), [x, y](const PixelRect& rect) {
        return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
    });
}

std::vector<PixelRect> ChangedSince(const DrawingHistory& history, DrawingHistory::Mark then)
{
    std::vector<PixelRect> changed;
    EXPECT_TRUE(history.ChangedSince(then, changed));
    return changed;
}

void Draw(DrawingHistory& history, const std::vector<Drawing>& drawings)
{
    for (const Drawing& drawing : drawings)
        history.Note(drawing.Shape());
}

// A face: a line of text over a row of squares, each filled or outlined.
std::vector<Drawing> Face(std::uint8_t textRow, unsigned filled)
{
    std::vector<Drawing> face = {Text({0, 0, 7, 1}, {textRow, 0x18})};
    for (int i = 0; i < 2; ++i) {
        const int left = 4 * i;
        if (filled & (1u << i)) {
            face.push_back(Solid({left, 4, left + 2, 6}, 0xFFFFFF));
        } else {
            face.push_back(Solid({left, 4, left + 1, 4}, 0xFFFFFF));
            face.push_back(Solid({left, 5, left, 6}, 0xFFFFFF));
            face.push_back(Solid({left + 2, 4, left + 2, 5}, 0xFFFFFF));
            face.push_back(Solid({left + 1, 6, left + 2, 6}, 0xFFFFFF));
        }
    }
    return face;
}

TEST(DrawingHistory, APictureDrawnAgainAlikeChangesNothing)
{
    // A buffer may show the picture before, or one older still while the
    // compositor holds the others.
    DrawingHistory history;
    Draw(history, Face(0x81, 1));
    const DrawingHistory::Mark then = history.Now();
    for (std::uint32_t again = 1; again < DrawingHistory::KeptPictures; ++again) {
        history.Note(Clear().Shape());
        Draw(history, Face(0x81, 1));
        EXPECT_TRUE(ChangedSince(history, then).empty()) << again;
    }
}

TEST(DrawingHistory, ASquareThatTurnedAndATextThatChangedAreAllThatChanged)
{
    DrawingHistory history;
    Draw(history, Face(0x81, 0b01));
    const DrawingHistory::Mark then = history.Now();
    history.Note(Clear().Shape());
    Draw(history, Face(0x82, 0b11));
    std::vector<PixelRect> changed = ChangedSince(history, then);
    // Of the text line, the two pixels whose bit changed; and the second
    // square: its four edges gone, its bar come.
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].left, 6);
    EXPECT_EQ(changed[0].right, 7);
    EXPECT_EQ(changed[0].top, 0);
    EXPECT_EQ(changed[0].bottom, 0);
    EXPECT_EQ(changed[1].left, 4);
    EXPECT_EQ(changed[1].top, 4);
    EXPECT_EQ(changed[1].right, 6);
    EXPECT_EQ(changed[1].bottom, 6);
}

TEST(DrawingHistory, ABufferPaintedPartWayThroughTheLastPictureTakesWhatItLacked)
{
    DrawingHistory history;
    std::vector<Drawing> face = Face(0x81, 0b11);
    history.Note(face[0].Shape());
    const DrawingHistory::Mark afterText = history.Now();
    Draw(history, std::vector<Drawing>(face.begin() + 1, face.end()));
    history.Note(Clear().Shape());
    Draw(history, face);
    // The squares were never in that buffer: both come now; the text does not.
    const std::vector<PixelRect> changed = ChangedSince(history, afterText);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].top, 4);
    EXPECT_EQ(changed[1].top, 4);
}

TEST(DrawingHistory, WhatItCannotTellItSaysSo)
{
    DrawingHistory history;
    Draw(history, Face(0x81, 1));
    const DrawingHistory::Mark longAgo = history.Now();
    for (std::uint32_t i = 0; i < DrawingHistory::KeptPictures; ++i)
        history.Note(Clear().Shape());
    std::vector<PixelRect> changed;
    EXPECT_FALSE(history.ChangedSince(longAgo, changed));

    const DrawingHistory::Mark beforeForgetting = history.Now();
    history.Forget();
    EXPECT_FALSE(history.ChangedSince(beforeForgetting, changed));

    const DrawingHistory::Mark beforeOverflow = history.Now();
    for (std::size_t i = 0; i <= DrawingHistory::MaxDrawings; ++i)
        history.Note(Solid({0, 0, 0, 0}, static_cast<std::uint32_t>(i)).Shape());
    EXPECT_FALSE(history.ChangedSince(beforeOverflow, changed));
    EXPECT_TRUE(changed.empty());
}

// Pictures made of a few kinds of drawings, each like the one before with a
// few changed, dropped or added, and marks taken anywhere: outside what the
// history names, the canvas at each mark and the canvas now are alike.
TEST(DrawingHistory, NoPixelThatDiffersIsLeftOutWhateverIsDrawn)
{
    std::mt19937 random(20261215);
    auto randomDrawing = [&random]() {
        std::uniform_int_distribution<int> coordinate(0, 7);
        int x1 = coordinate(random), x2 = coordinate(random), y1 = coordinate(random), y2 = coordinate(random);
        PixelRect rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
        // Mostly small, apart drawings, as a face has; now and then a large one over others.
        if (random() % 4 != 0) {
            rect.right = std::min(rect.left + static_cast<int>(random() % 2), 7);
            rect.bottom = std::min(rect.top + static_cast<int>(random() % 2), 7);
        }
        Drawing drawing = Solid(rect, random() % 3);
        switch (random() % 6) {
        case 0:
            drawing.kind = DrawnShape::Kind::Pixels;
            break;
        case 1:
        case 2:
            drawing.kind = DrawnShape::Kind::Stencil;
            for (int row = 0; row < rect.Height(); ++row)
                drawing.mask.push_back(static_cast<std::uint8_t>(random()));
            break;
        default:
            break;
        }
        return drawing;
    };
    for (int run = 0; run < 300; ++run) {
        std::mt19937 noise(run);
        DrawingHistory history;
        Pixels canvas(Width * Height, 0);
        struct Kept {
            DrawingHistory::Mark mark;
            Pixels canvas;
            int picture;
        };
        std::vector<Kept> kept = {{history.Now(), canvas, 0}};
        std::vector<Drawing> picture;
        for (int i = 0; i < 6; ++i)
            picture.push_back(randomDrawing());
        for (int pictureNumber = 0; pictureNumber < 7; ++pictureNumber) {
            if (pictureNumber > 0) {
                history.Note(Clear().Shape());
                std::fill(canvas.begin(), canvas.end(), 0);
                for (int change = random() % 3; change > 0; --change) {
                    const size_t at = random() % picture.size();
                    switch (random() % 5) {
                    case 0:
                        picture[at] = randomDrawing();
                        break;
                    case 1:
                        picture.erase(picture.begin() + static_cast<long>(at));
                        break;
                    case 2: {
                        // The same place, another look: a colour or a glyph's bits.
                        Drawing& changed = picture[at];
                        changed.rgb = random() % 3;
                        for (std::uint8_t& row : changed.mask)
                            row ^= static_cast<std::uint8_t>(1u << (random() % 8));
                        break;
                    }
                    case 3: {
                        // The same drawing, drawn in another order.
                        const Drawing moved = picture[at];
                        picture.erase(picture.begin() + static_cast<long>(at));
                        picture.insert(picture.begin() + static_cast<long>(random() % (picture.size() + 1)), moved);
                        break;
                    }
                    default:
                        picture.insert(picture.begin() + static_cast<long>(at), randomDrawing());
                        break;
                    }
                    if (picture.empty())
                        picture.push_back(randomDrawing());
                }
            }
            for (const Drawing& drawing : picture) {
                Replay(drawing, canvas, noise);
                history.Note(drawing.Shape());
                if (random() % 3 == 0)
                    kept.push_back({history.Now(), canvas, pictureNumber});
            }
            for (const Kept& then : kept) {
                std::vector<PixelRect> changed;
                const bool told = history.ChangedSince(then.mark, changed);
                // The picture now and those kept before it can always be told.
                if (then.picture > pictureNumber - static_cast<int>(DrawingHistory::KeptPictures)) {
                    ASSERT_TRUE(told) << "run " << run;
                }
                if (!told)
                    continue;
                for (int y = 0; y < Height; ++y)
                    for (int x = 0; x < Width; ++x)
                        if (!Covered(changed, x, y)) {
                            ASSERT_EQ(then.canvas[static_cast<size_t>(y) * Width + x],
                                      canvas[static_cast<size_t>(y) * Width + x])
                                << "run " << run << " pixel " << x << "," << y;
                        }
            }
        }
    }
}

}  // namespace
