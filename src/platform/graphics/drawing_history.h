// The drawings shown since the canvas was last blank, so that a window buffer
// kept from an earlier picture is told which canvas pixels differ now, not
// only where something was drawn since. A program that clears the canvas and
// draws nearly the same picture again (a clock each second) then changes a
// buffer only where its picture changed.
// Relies on: every change of the canvas going through a DrawnShape, and a
// clear saying that it blanks the whole canvas.
// Cannot: tell what a Pixels drawing holds (it always counts as changed), nor
// anything about a picture older than the few it keeps, or one of more
// drawings or mask bytes than it keeps: the caller then takes what was drawn
// since.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/graphics/canvas.h"
#include "platform/graphics/driver.h"

class DrawingHistory {
public:
    // A point in the history: the picture (counted from the start) and how
    // many of its drawings had been made.
    struct Mark {
        std::uint32_t picture = 0;
        std::uint32_t drawings = 0;
    };

    // Notes a drawing made on the canvas; one that blanks the canvas starts
    // the next picture.
    void Note(const DrawnShape& shape);
    // Back to a blank canvas, every earlier mark unknown.
    void Forget();
    Mark Now() const { return {now, static_cast<std::uint32_t>(Current().drawings.size())}; }

    // The canvas pixels that may differ between the canvas at `then` and now,
    // as rectangles (a few, possibly overlapping). False where the history
    // cannot tell; `changed` is then left empty.
    bool ChangedSince(Mark then, std::vector<PixelRect>& changed) const;

    // As many pictures as a window's buffers may lag behind: each shows one.
    static constexpr std::uint32_t KeptPictures = 4;
    // Bounds that keep a program drawing without end from costing without end.
    static constexpr std::size_t MaxDrawings = 256;
    static constexpr std::size_t MaxMaskBytes = 16384;

private:
    struct Drawing {
        DrawnShape::Kind kind;
        PixelRect rect;
        std::uint32_t rgb;
        std::uint32_t maskStart;  // in the picture's masks
        std::uint32_t maskBytes;
        int maskStride;
        // It overlaps another drawing of its picture, so its pixels depend on
        // the order: it counts as changed.
        bool layered;
        // Made of all the above but the mask's place: drawings alike have the
        // same key, so most that differ are told apart by it alone.
        std::uint64_t key;
    };
    struct Picture {
        std::uint32_t number = 0;
        std::vector<Drawing> drawings;
        std::vector<std::uint8_t> masks;
        bool overflowed = false;  // drawings were left out: it cannot be compared
    };

    Picture& Current() { return pictures[now % KeptPictures]; }
    const Picture& Current() const { return pictures[now % KeptPictures]; }
    const Picture* Find(std::uint32_t number) const;
    bool Same(const Drawing& a, const Picture& inA, const Drawing& b, const Picture& inB) const;
    bool FoundIn(const Drawing& drawing, const Picture& in, const Picture& other, std::uint32_t otherCount,
                 std::uint32_t& from) const;
    PixelRect Changed(const Drawing& drawing, const Picture& in, const Picture& other, std::uint32_t otherCount) const;

    // Picture `n` is kept in pictures[n % KeptPictures]; those from `oldest`
    // to `now` can be compared.
    std::array<Picture, KeptPictures> pictures;
    std::uint32_t now = 0;
    std::uint32_t oldest = 0;
};
