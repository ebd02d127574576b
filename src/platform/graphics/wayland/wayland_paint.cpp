// Painting at the compositor's pace: one frame in flight, each buffer
// written only while the compositor does not hold it, and damage no larger
// than what was drawn.
// Relies on: a little-endian machine, where the canvas's 0x00RRGGBB words are
// XRGB8888's bytes as they are.
// Cannot: show more than the drawing area (a larger window shows black beside
// the picture, a smaller one cuts it); at a fractional scale, fill a buffer
// that holds no whole number of blocks: the rest at its right and bottom edge
// stays black.
#include "platform/graphics/wayland/wayland_paint.h"

#include <cstdint>
#include <mutex>

#include "platform/graphics/wayland/fractional_scale.h"
#include "platform/graphics/wayland/window_lengths.h"

namespace wayland {

namespace {

void OnFrame(void* data, wl_callback* callback, std::uint32_t)
{
    wl_callback_destroy(callback);
    static_cast<Window*>(data)->frameCallback = nullptr;
}

const wl_callback_listener FrameListener = {OnFrame};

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

// Drawing lock held.
void TakeDrawn(Window& window, Painter& painter)
{
    window.unsent = Union(window.unsent, painter.drawnSinceTaken);
    painter.buffers.Miss(painter.drawnSinceTaken);
    painter.drawnSinceTaken = PixelRect();
    painter.woken = false;
}

}  // namespace

bool Paint(Link& link, Painter& painter, int& error)
{
    Window& window = link.window;
    ShmBuffers& buffers = painter.buffers;
    if (window.hidden || window.frameCallback != nullptr || !window.configured)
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
    ShmBuffer* buffer = nullptr;
    {
        // One hold of the lock: take what was drawn, and copy it if there is a buffer to copy into.
        std::lock_guard<std::mutex> lock(DrawingLock());
        TakeDrawn(window, painter);
        if (window.unsent.Empty() && !window.damageAll && !window.configurePending)
            return true;
        buffer = buffers.Free(error);
        if (buffer == nullptr)
            return error == 0;  // all held: a release brings us back
        const Canvas& canvas = DrawingCanvas();
        if (buffer->fresh)
            buffer->missed = Union(buffer->missed, canvas.Drawn());
        CopyCanvasBlocks(canvas, buffer->missed, buffer->target);
    }
    buffer->fresh = false;
    buffer->missed = PixelRect();
    wl_surface_attach(window.surface, buffer->buffer, 0, 0);
    const int scale = buffer->target.scale;
    if (window.damageAll)
        wl_surface_damage_buffer(window.surface, 0, 0, INT32_MAX, INT32_MAX);
    else if (!window.unsent.Empty())
        wl_surface_damage_buffer(window.surface, window.unsent.left * scale, window.unsent.top * scale,
                                 window.unsent.Width() * scale, window.unsent.Height() * scale);
    window.frameCallback = wl_surface_frame(window.surface);
    wl_callback_add_listener(window.frameCallback, &FrameListener, &window);
    wl_surface_commit(window.surface);
    buffer->busy = true;
    window.configurePending = false;
    window.damageAll = false;
    window.unsent = PixelRect();
    return true;
}

void NoteDrawn(Painter& painter, const PixelRect& rect)
{
    painter.drawnSinceTaken = Union(painter.drawnSinceTaken, rect);
}

bool WakeNeeded(Painter& painter)
{
    if (painter.drawnSinceTaken.Empty() || painter.woken)
        return false;
    painter.woken = true;
    return true;
}

void ForgetDrawn(Painter& painter)
{
    painter.drawnSinceTaken = PixelRect();
    painter.woken = false;
}

void ForgetPainting(Link& link, Painter& painter)
{
    if (link.window.frameCallback != nullptr)
        wl_callback_destroy(link.window.frameCallback);
    link.window.frameCallback = nullptr;
    painter.buffers.DestroyAll();
}

}  // namespace wayland
