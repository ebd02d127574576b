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
    // Buffers of this size (buffer pixels) and scale from now on; those of the
    // old size go, the ones the compositor holds once it lets them go.
    void Resize(int width, int height, int scale);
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
    int width = 0;
    int height = 0;
    int scale = 1;
    std::vector<std::unique_ptr<ShmBuffer>> buffers;
};
