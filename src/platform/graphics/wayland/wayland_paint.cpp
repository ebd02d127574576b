// Painting: each buffer written only while the compositor does not hold it,
// and then only where the picture changed since it was last painted; damage
// only where it changed since the last commit; and no frame callback: the clock
// commits a few times a second, far below any screen's pace, and a callback
// would only wake the window thread once more a commit.
// Relies on: a little-endian machine, where the canvas's 0x00RRGGBB words are
// XRGB8888's bytes as they are.
// Cannot: show more than the drawing area (a larger window shows black beside
// the picture, a smaller one cuts it); at a fractional scale, fill a buffer
// that holds no whole number of blocks: the rest at its right and bottom edge
// stays black.
#include "platform/graphics/wayland/wayland_paint.h"

#include <cstdint>

#include "platform/graphics/wayland/fractional_scale.h"
#include "platform/graphics/wayland/window_lengths.h"

namespace wayland {

namespace {

// A length the compositor leaves to us is the picture's: the logical length
// that holds its blocks.
int OwnLength(const Link& link, int canvasLength)
{
    const int physical = canvasLength * link.window.blockScale;
    if (DrawnAtPhysicalSize(link))
        return LogicalLength(physical, link.window.preferredScale);
    return (physical + link.window.scale - 1) / link.window.scale;
}

// New buffers for a window of `width` x `height` logical pixels: at a
// fractional scale its physical size at buffer scale 1, shown at its logical
// size through the viewport; else its size times the outputs' scale. Either
// way each canvas pixel is a whole block of the core's block scale. The
// lengths are bounded already: no product here leaves MaxBufferSide.
void ResizeBuffers(const Link& link, ShmBuffers& buffers, int width, int height)
{
    const Window& window = link.window;
    const std::uint32_t scale120 = WindowScale120(link);
    buffers.Resize(PhysicalLength(width, scale120), PhysicalLength(height, scale120), window.blockScale);
    if (DrawnAtPhysicalSize(link)) {
        wl_surface_set_buffer_scale(window.surface, 1);
        wp_viewport_set_destination(window.viewport, width, height);
    } else {
        wl_surface_set_buffer_scale(window.surface, window.scale);
    }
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

void TakeDrawn(Window& window, Painter& painter)
{
    window.unsent = Union(window.unsent, painter.drawn);
    painter.buffers.Miss(painter.drawn);
    painter.drawn = PixelRect();
}

}  // namespace

bool Paint(Link& link, Painter& painter, int& error, bool beforeLine)
{
    Window& window = link.window;
    ShmBuffers& buffers = painter.buffers;
    if (window.hidden || !window.configured)
        return true;
    if (window.rescaled)
        window.blockScale = DesktopScaleChanged(WindowDesktopScale(link));
    const std::uint32_t scale120 = WindowScale120(link);
    // A whole scale is the same in 120ths: one way to reckon lengths for both.
    const int width = BoundedLogicalLength(
        window.offeredWidth > 0 ? window.offeredWidth : OwnLength(link, painter.area.width),
        link.roomWidth, scale120);
    const int height = BoundedLogicalLength(
        window.offeredHeight > 0 ? window.offeredHeight : OwnLength(link, painter.area.height),
        link.roomHeight, scale120);
    if (width != window.width || height != window.height || window.rescaled) {
        window.width = width;
        window.height = height;
        window.rescaled = false;
        window.damageAll = true;
        ResizeBuffers(link, buffers, width, height);
        SetContentSize(link, width, height);
        // All of it is opaque, whatever a buffer's unused bytes hold.
        wl_region* opaque = wl_compositor_create_region(link.connection.compositor);
        wl_region_add(opaque, 0, 0, width, height);
        wl_surface_set_opaque_region(window.surface, opaque);
        wl_region_destroy(opaque);
    }
    TakeDrawn(window, painter);
    if (window.unsent.Empty() && !window.damageAll && !window.configurePending)
        return true;
    ShmBuffer* buffer = buffers.Free(error, beforeLine);
    if (buffer == nullptr)
        return error == 0;  // all held: a release brings the window thread back
    const Canvas& canvas = DrawingCanvas();
    const DrawingHistory& history = painter.history;
    std::vector<PixelRect>& parts = painter.parts;
    // A kept buffer shows an earlier picture, most often the one a second
    // before, which the clock drew nearly alike: it takes only the pixels that
    // changed. A fresh one is blank, as each picture starts.
    const DrawingHistory::Mark shows = buffer->fresh ? DrawingHistory::Mark{history.Now().picture, 0} : buffer->shows;
    if (!history.ChangedSince(shows, parts))
        parts.assign(1, buffer->fresh ? Union(buffer->missed, canvas.Drawn()) : buffer->missed);
    for (const PixelRect& part : parts)
        CopyCanvasBlocks(canvas, part, buffer->target);
    buffer->fresh = false;
    buffer->missed = PixelRect();
    buffer->shows = history.Now();
    wl_surface_attach(window.surface, buffer->buffer, 0, 0);
    const int scale = buffer->target.scale;
    if (window.damageAll) {
        wl_surface_damage_buffer(window.surface, 0, 0, INT32_MAX, INT32_MAX);
    } else {
        if (!painter.committedKnown || !history.ChangedSince(painter.committed, parts))
            parts.assign(1, window.unsent);
        JoinRowBands(parts);
        for (const PixelRect& part : parts)
            if (!part.Empty())
                wl_surface_damage_buffer(window.surface, part.left * scale, part.top * scale, part.Width() * scale,
                                         part.Height() * scale);
    }
    wl_surface_commit(window.surface);
    painter.committed = history.Now();
    painter.committedKnown = true;
    buffer->busy = true;
    window.configurePending = false;
    window.damageAll = false;
    window.unsent = PixelRect();
    return true;
}

void NoteDrawn(Painter& painter, const DrawnShape& shape)
{
    painter.drawn = Union(painter.drawn, shape.rect);
    painter.history.Note(shape);
}

void ForgetDrawn(Painter& painter)
{
    painter.drawn = PixelRect();
    painter.history.Forget();
    painter.committedKnown = false;
}

bool PaintWaiting(const Link& link, const Painter& painter)
{
    const Window& window = link.window;
    if (window.hidden || !window.configured)
        return false;
    return !painter.drawn.Empty() || !window.unsent.Empty() || window.damageAll || window.configurePending ||
           window.rescaled || window.width == 0;
}

void ForgetPainting(Painter& painter)
{
    painter.buffers.DestroyAll();
}

}  // namespace wayland
