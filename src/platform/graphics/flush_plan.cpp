// The plan of a flush, from what a buffer shows and what the history tells.
#include "platform/graphics/flush_plan.h"

#include <cstddef>

namespace {

void ClipAll(std::vector<PixelRect>& parts, const PixelRect& canvas)
{
    std::size_t kept = 0;
    for (const PixelRect& part : parts) {
        const PixelRect inside = Intersection(part, canvas);
        if (!inside.Empty())
            parts[kept++] = inside;
    }
    parts.resize(kept);
}

// Damage goes as one rectangle for each band of rows that changed (the text,
// a row of squares): each request costs more, here and in the compositor,
// than the few pixels between the parts of a band.
void JoinRowBands(std::vector<PixelRect>& parts)
{
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (std::size_t j = i + 1; j < parts.size();) {
            if (parts[i].top <= parts[j].bottom && parts[j].top <= parts[i].bottom) {
                parts[i] = Union(parts[i], parts[j]);
                parts.erase(parts.begin() + static_cast<long>(j));
                j = i + 1;
            } else {
                ++j;
            }
        }
}

// What differs between `content` and the canvas now. A blank buffer differs
// where the current picture drew, as every picture starts blank; where the
// history cannot tell, nothing differs beyond what either of the two drew.
void Differences(const DrawingHistory& history, const BufferContent& content, const PixelRect& canvas,
                 const PixelRect& drawn, std::vector<PixelRect>& parts)
{
    const DrawingHistory::Mark since = content.blank ? DrawingHistory::Mark{history.Now().picture, 0} : content.shows;
    if (!history.ChangedSince(since, parts))
        parts.assign(1, content.blank ? drawn : Union(content.drawn, drawn));
    ClipAll(parts, canvas);
}

}  // namespace

void PlanFlush(const DrawingHistory& history, const BufferContent& buffer, const BufferContent& committed,
               const PixelRect& canvas, const PixelRect& drawn, FlushPlan& plan)
{
    Differences(history, buffer, canvas, drawn, plan.copy);
    plan.damageAll = committed.blank;
    plan.damage.clear();
    if (!plan.damageAll) {
        Differences(history, committed, canvas, drawn, plan.damage);
        JoinRowBands(plan.damage);
    }
}

bool PictureChangedSince(const DrawingHistory& history, const BufferContent& committed)
{
    if (committed.blank)
        return true;
    const DrawingHistory::Mark now = history.Now();
    return now.picture != committed.shows.picture || now.drawings != committed.shows.drawings;
}
