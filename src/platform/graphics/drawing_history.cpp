// Which canvas pixels a kept buffer has yet to take. Both pictures start from
// a blank canvas. A drawing that overlaps no other of its picture sets its
// pixels the same way whatever came before it; where such a drawing is in
// both pictures, alike, its pixels are alike. So the pixels that may differ
// are those of the drawings found in one picture only, and of the drawings
// that overlap others; of a line of text found in both at the same place and
// in the same colour, only those whose bit of the mask differs.
#include "platform/graphics/drawing_history.h"

#include <algorithm>
#include <cstring>

namespace {

// Called for every pair of drawings of a picture: kept to four comparisons.
bool Overlap(const PixelRect& a, const PixelRect& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool Contains(const PixelRect& outer, const PixelRect& inner)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

bool SameRect(const PixelRect& a, const PixelRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::uint64_t Mixed(std::uint64_t key, std::uint64_t value)
{
    // FNV-1a's prime, a word at a time: enough to spread a few small fields.
    return (key ^ value) * 0x100000001B3ull;
}

// Past this many rectangles their bounds serve: a copy or a damage request a
// rectangle costs more than the few pixels between them.
constexpr std::size_t MaxChanges = 32;

void Add(std::vector<PixelRect>& changed, const PixelRect& rect)
{
    if (rect.Empty())
        return;
    for (const PixelRect& known : changed)
        if (Contains(known, rect))
            return;
    changed.erase(std::remove_if(changed.begin(), changed.end(),
                                 [&rect](const PixelRect& known) { return Contains(rect, known); }),
                  changed.end());
    changed.push_back(rect);
}

}  // namespace

void DrawingHistory::Note(const DrawnShape& shape)
{
    if (shape.blanksCanvas) {
        ++now;
        if (now - oldest >= KeptPictures)
            oldest = now - KeptPictures + 1;
        // The slot of the oldest: its vectors keep their room, so a picture
        // costs no allocation once the first few are made.
        Picture& next = Current();
        next.number = now;
        next.drawings.clear();
        next.masks.clear();
        next.overflowed = false;
        return;
    }
    Picture& current = Current();
    if (current.overflowed || shape.rect.Empty())
        return;
    std::uint32_t maskBytes = 0;
    if (shape.kind == DrawnShape::Kind::Stencil)
        maskBytes = static_cast<std::uint32_t>(shape.maskStride) * static_cast<std::uint32_t>(shape.rect.Height());
    if (current.drawings.size() >= MaxDrawings || current.masks.size() + maskBytes > MaxMaskBytes) {
        current.overflowed = true;
        return;
    }
    std::uint64_t key = 0xCBF29CE484222325ull;
    for (const std::uint64_t field :
         {static_cast<std::uint64_t>(shape.kind), static_cast<std::uint64_t>(shape.rect.left),
          static_cast<std::uint64_t>(shape.rect.top), static_cast<std::uint64_t>(shape.rect.right),
          static_cast<std::uint64_t>(shape.rect.bottom), static_cast<std::uint64_t>(shape.rgb),
          static_cast<std::uint64_t>(shape.maskStride)})
        key = Mixed(key, field);
    for (std::uint32_t i = 0; i < maskBytes; ++i)
        key = Mixed(key, shape.mask[i]);
    Drawing drawing{shape.kind, shape.rect, shape.rgb, static_cast<std::uint32_t>(current.masks.size()),
                    maskBytes, shape.maskStride, false, key};
    for (Drawing& earlier : current.drawings)
        if (Overlap(earlier.rect, drawing.rect)) {
            earlier.layered = true;
            drawing.layered = true;
        }
    current.masks.insert(current.masks.end(), shape.mask, shape.mask + maskBytes);
    current.drawings.push_back(drawing);
}

void DrawingHistory::Forget()
{
    // A blank canvas, as a clear leaves it, with no earlier picture to compare.
    DrawnShape blank;
    blank.blanksCanvas = true;
    Note(blank);
    oldest = now;
}

const DrawingHistory::Picture* DrawingHistory::Find(std::uint32_t number) const
{
    if (number < oldest || number > now)
        return nullptr;
    const Picture& picture = pictures[number % KeptPictures];
    return picture.number == number ? &picture : nullptr;
}

bool DrawingHistory::Same(const Drawing& a, const Picture& inA, const Drawing& b, const Picture& inB) const
{
    if (a.key != b.key || a.kind != b.kind || !SameRect(a.rect, b.rect) || a.kind == DrawnShape::Kind::Pixels)
        return false;
    if (a.kind == DrawnShape::Kind::Stencil)
        return a.rgb == b.rgb && a.maskStride == b.maskStride && a.maskBytes == b.maskBytes &&
               std::memcmp(inA.masks.data() + a.maskStart, inB.masks.data() + b.maskStart, a.maskBytes) == 0;
    return a.rgb == b.rgb;
}

bool DrawingHistory::FoundIn(const Drawing& drawing, const Picture& in, const Picture& other,
                             std::uint32_t otherCount, std::uint32_t& from) const
{
    if (drawing.layered || otherCount == 0)
        return false;
    // Pictures drawn alike hold their drawings in the same order: the search
    // starts after the last one found, so mostly its first try finds it.
    std::uint32_t i = from < otherCount ? from : 0;
    for (std::uint32_t tried = 0; tried < otherCount; ++tried) {
        const Drawing& candidate = other.drawings[i];
        if (candidate.key == drawing.key && !candidate.layered && Same(drawing, in, candidate, other)) {
            from = i + 1;
            return true;
        }
        if (++i == otherCount)
            i = 0;
    }
    return false;
}

// The pixels a drawing found in one picture only may have changed: all of
// its own, or, for a line of text drawn again in the same place and colour,
// only those under the bits of its mask that differ (mostly a digit or two).
PixelRect DrawingHistory::Changed(const Drawing& drawing, const Picture& in, const Picture& other,
                                  std::uint32_t otherCount) const
{
    if (drawing.layered || drawing.kind != DrawnShape::Kind::Stencil)
        return drawing.rect;
    for (std::uint32_t i = 0; i < otherCount; ++i) {
        const Drawing& partner = other.drawings[i];
        if (partner.layered || partner.kind != DrawnShape::Kind::Stencil || !SameRect(partner.rect, drawing.rect) ||
            partner.rgb != drawing.rgb || partner.maskStride != drawing.maskStride)
            continue;
        const std::uint8_t* mine = in.masks.data() + drawing.maskStart;
        const std::uint8_t* theirs = other.masks.data() + partner.maskStart;
        PixelRect differ;
        for (int row = 0; row < drawing.rect.Height(); ++row)
            for (int byte = 0; byte < drawing.maskStride; ++byte) {
                const int at = row * drawing.maskStride + byte;
                const unsigned bits = static_cast<unsigned>(mine[at] ^ theirs[at]);
                if (bits == 0)
                    continue;
                // Bit 7 is the leftmost pixel of the byte.
                const int first = byte * 8 + (__builtin_clz(bits) - 24);
                const int last = byte * 8 + 7 - __builtin_ctz(bits);
                const int y = drawing.rect.top + row;
                differ = Union(differ, {drawing.rect.left + first, y, drawing.rect.left + last, y});
            }
        return Intersection(differ, drawing.rect);
    }
    return drawing.rect;
}

bool DrawingHistory::ChangedSince(Mark then, std::vector<PixelRect>& changed) const
{
    changed.clear();
    const Picture& current = Current();
    const Picture* earlier = Find(then.picture);
    if (current.overflowed || earlier == nullptr || earlier->overflowed || then.drawings > earlier->drawings.size())
        return false;
    const auto drawn = static_cast<std::uint32_t>(current.drawings.size());
    if (earlier == &current) {
        for (std::uint32_t i = then.drawings; i < drawn; ++i)
            Add(changed, current.drawings[i].rect);
    } else {
        std::uint32_t from = 0;
        for (std::uint32_t i = 0; i < then.drawings; ++i)
            if (!FoundIn(earlier->drawings[i], *earlier, current, drawn, from))
                Add(changed, Changed(earlier->drawings[i], *earlier, current, drawn));
        from = 0;
        for (std::uint32_t i = 0; i < drawn; ++i)
            if (!FoundIn(current.drawings[i], current, *earlier, then.drawings, from))
                Add(changed, Changed(current.drawings[i], current, *earlier, then.drawings));
    }
    if (changed.size() > MaxChanges) {
        PixelRect bounds;
        for (const PixelRect& rect : changed)
            bounds = Union(bounds, rect);
        changed.assign(1, bounds);
    }
    return true;
}
