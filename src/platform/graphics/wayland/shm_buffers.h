// The window's shared-memory buffers: made when needed, written only while
// the compositor does not hold them, and each knowing what it shows.
// Used by the thread that owns the Wayland connection, and once the window
// thread runs by either thread under the drawing lock.
#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/graphics/canvas.h"
#include "platform/graphics/canvas_blocks.h"
#include "platform/graphics/flush_plan.h"

class ShmBuffers;

// The buffers' shape: physical pixels, and the core's block scale they are drawn in.
struct BufferShape {
    int width = 0;
    int height = 0;
    int blockScale = 1;
    bool operator==(const BufferShape& other) const
    {
        return width == other.width && height == other.height && blockScale == other.blockScale;
    }
};

struct ShmBuffer {
    ShmBuffers* owner = nullptr;
    wl_buffer* buffer = nullptr;
    BlockTarget target;  // its mapped pixels
    std::size_t bytes = 0;
    bool busy = false;     // attached and not yet released: the compositor may be reading it
    bool retired = false;  // of an old size or scale: goes once released
    BufferContent content;  // blank as made, then the picture it was last painted with
};

class ShmBuffers {
public:
    ShmBuffers() = default;
    ShmBuffers(const ShmBuffers&) = delete;
    ShmBuffers& operator=(const ShmBuffers&) = delete;
    ~ShmBuffers() { DestroyAll(); }

    void Use(wl_shm* sharedMemory) { shm = sharedMemory; }
    // Buffers of this shape from now on; those of the old shape go, the ones
    // the compositor holds once it lets them go.
    void Resize(const BufferShape& shape);
    const BufferShape& Shape() const { return shape; }
    // A buffer the compositor does not hold, of the current size, made if need
    // be. Where the compositor holds all we keep and `spare` is asked for, one
    // more, which goes once released (a compositor that lets go of buffers
    // only when it next draws may hold the first picture, a configure's and a
    // cycle's rows at once). Null when none is free and no spare may be made
    // (a release brings one back), or when none can be made: then `error` is
    // set to an errno value.
    ShmBuffer* Free(int& error, bool spare = false);
    void DestroyAll();

    void Released(ShmBuffer* buffer);

private:
    // The one the compositor shows, and one for each row a cycle commits
    // before the compositor has let go of the one it showed before: every
    // flush finds a free buffer without waiting for a release.
    static constexpr std::size_t MaxBuffers = 4;
    // Spares on top of those, held by the compositor at once at most.
    static constexpr std::size_t MaxSpares = 4;

    ShmBuffer* Make(int& error);
    void Destroy(ShmBuffer* buffer);

    wl_shm* shm = nullptr;
    BufferShape shape;  // 0 x 0 until the window is first fitted
    std::vector<std::unique_ptr<ShmBuffer>> buffers;
};
