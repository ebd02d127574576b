// Painting: each buffer written only while the compositor does not hold it,
// and then only where the picture changed since the picture it shows; damage
// only where it changed since the last commit (flush_plan.h); and no frame
// callback: the clock commits a few times a second, far below any screen's
// pace, and a callback would only wake the window thread once more a commit.
// Relies on: a little-endian machine, where the canvas's 0x00RRGGBB words are
// XRGB8888's bytes as they are.
// Cannot: fill the part of a buffer that holds no whole block at its right
// and bottom edge: it stays black.
#include "platform/graphics/wayland/wayland_paint.h"

#include <cstdint>

#include "platform/graphics/canvas_blocks.h"
#include "platform/graphics/driver.h"

namespace wayland {

void ShapeBuffers(Painter& painter, const BufferShape& shape)
{
    if (shape == painter.buffers.Shape())
        return;
    painter.buffers.Resize(shape);
    painter.committed = BufferContent();
}

bool CommitWaiting(const Painter& painter, bool configurePending)
{
    return configurePending || PictureChangedSince(painter.history, painter.committed);
}

bool CommitPicture(wl_surface* surface, Painter& painter, bool& configurePending, bool spare, int& error)
{
    if (painter.buffers.Shape().width <= 0 || !CommitWaiting(painter, configurePending))
        return true;
    ShmBuffer* buffer = painter.buffers.Free(error, spare);
    if (buffer == nullptr)
        return error == 0;  // all held: a release brings the window thread back
    const Canvas& canvas = DrawingCanvas();
    FlushPlan& plan = painter.plan;
    PlanFlush(painter.history, buffer->content, painter.committed, canvas.Bounds(), canvas.Drawn(), plan);
    for (const PixelRect& part : plan.copy)
        CopyCanvasBlocks(canvas, part, buffer->target);
    buffer->content = {false, painter.history.Now(), canvas.Drawn()};
    wl_surface_attach(surface, buffer->buffer, 0, 0);
    const int scale = buffer->target.scale;
    if (plan.damageAll) {
        wl_surface_damage_buffer(surface, 0, 0, INT32_MAX, INT32_MAX);
    } else {
        for (const PixelRect& part : plan.damage)
            wl_surface_damage_buffer(surface, part.left * scale, part.top * scale, part.Width() * scale,
                                     part.Height() * scale);
    }
    wl_surface_commit(surface);
    painter.committed = buffer->content;
    buffer->busy = true;
    configurePending = false;
    return true;
}

void NoteDrawn(Painter& painter, const DrawnShape& shape)
{
    painter.history.Note(shape);
}

void ForgetDrawn(Painter& painter)
{
    painter.history.Forget();
    painter.committed = BufferContent();
}

void ForgetPainting(Painter& painter)
{
    painter.buffers.DestroyAll();
    painter.buffers.Resize(BufferShape());
    painter.committed = BufferContent();
}

}  // namespace wayland
