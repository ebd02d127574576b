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
#include "platform/graphics/wayland/wayland_window.h"

namespace wayland {

ShmBuffers buffers;
DrawingArea openArea;

namespace {

// Under the drawing lock, shared by the program's thread (NoteDrawn,
// WakeNeeded) and the window thread (Paint): what was drawn since the window
// thread took it, and whether the window thread was woken for it.
PixelRect drawnSinceTaken;
bool woken = false;

void OnFrame(void*, wl_callback* callback, std::uint32_t)
{
    wl_callback_destroy(callback);
    window.frame = nullptr;
}

const wl_callback_listener FrameListener = {OnFrame};

// A length the compositor leaves to us is the picture's: the logical length
// that holds its blocks.
int OwnLength(int canvasLength, bool fractional)
{
    const int physical = canvasLength * window.blockScale;
    if (fractional)
        return LogicalLength(physical, window.preferredScale);
    return (physical + window.scale - 1) / window.scale;
}

// New buffers for a window of `width` x `height` logical pixels: at a
// fractional scale its physical size at buffer scale 1, shown at its logical
// size through the viewport; else its size times the outputs' scale. Either
// way each canvas pixel is a whole block of the core's block scale.
void ResizeBuffers(int width, int height, bool fractional)
{
    if (fractional) {
        buffers.Resize(PhysicalLength(width, window.preferredScale), PhysicalLength(height, window.preferredScale),
                       window.blockScale);
        wl_surface_set_buffer_scale(window.surface, 1);
        wp_viewport_set_destination(window.viewport, width, height);
    } else {
        buffers.Resize(width * window.scale, height * window.scale, window.blockScale);
        wl_surface_set_buffer_scale(window.surface, window.scale);
    }
}

// Drawing lock held.
void TakeDrawn()
{
    window.unsent = Union(window.unsent, drawnSinceTaken);
    buffers.Miss(drawnSinceTaken);
    drawnSinceTaken = PixelRect();
    woken = false;
}

}  // namespace

bool Paint(int& error)
{
    if (window.hidden || window.frame != nullptr || !window.configured)
        return true;
    const bool fractional = measuredFractional && window.viewport != nullptr && window.preferredScale != 0;
    int width = window.offeredWidth > 0 ? window.offeredWidth : OwnLength(openArea.width, fractional);
    int height = window.offeredHeight > 0 ? window.offeredHeight : OwnLength(openArea.height, fractional);
    if (width != window.width || height != window.height || window.rescaled) {
        if (window.rescaled)
            window.blockScale = DesktopScaleChanged(WindowDesktopScale());
        window.width = width;
        window.height = height;
        window.rescaled = false;
        window.damageAll = true;
        ResizeBuffers(width, height, fractional);
        // All of it is opaque, whatever a buffer's unused bytes hold.
        wl_region* opaque = wl_compositor_create_region(connection.compositor);
        wl_region_add(opaque, 0, 0, width, height);
        wl_surface_set_opaque_region(window.surface, opaque);
        wl_region_destroy(opaque);
    }
    ShmBuffer* buffer = nullptr;
    {
        // One hold of the lock: take what was drawn, and copy it if there is a buffer to copy into.
        std::lock_guard<std::mutex> lock(DrawingLock());
        TakeDrawn();
        if (window.unsent.Empty() && !window.damageAll && !window.ackPending)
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
    if (window.ackPending)
        xdg_surface_ack_configure(window.xdgSurface, window.ackSerial);
    wl_surface_attach(window.surface, buffer->buffer, 0, 0);
    const int scale = buffer->target.scale;
    if (window.damageAll)
        wl_surface_damage_buffer(window.surface, 0, 0, INT32_MAX, INT32_MAX);
    else if (!window.unsent.Empty())
        wl_surface_damage_buffer(window.surface, window.unsent.left * scale, window.unsent.top * scale,
                                 window.unsent.Width() * scale, window.unsent.Height() * scale);
    window.frame = wl_surface_frame(window.surface);
    wl_callback_add_listener(window.frame, &FrameListener, nullptr);
    wl_surface_commit(window.surface);
    buffer->busy = true;
    window.ackPending = false;
    window.damageAll = false;
    window.unsent = PixelRect();
    return true;
}

void NoteDrawn(const PixelRect& rect)
{
    drawnSinceTaken = Union(drawnSinceTaken, rect);
}

bool WakeNeeded()
{
    if (drawnSinceTaken.Empty() || woken)
        return false;
    woken = true;
    return true;
}

void ForgetDrawn()
{
    drawnSinceTaken = PixelRect();
    woken = false;
}

}  // namespace wayland
