// Shared-memory buffers of the window, on memfd files mapped into both
// processes; XRGB8888 takes the canvas's 0x00RRGGBB words, with the unused
// byte set as they are copied: the format says it is ignored, but some of
// weston's renderers have taken it for alpha and shown a window of zeros
// there as fully transparent. The pixels never written stay zero, so that
// they cost no memory; the window's opaque region covers those.
// Relies on: memfd_create (Linux 3.17 and later).
// Cannot: make a buffer of 2 GiB or more (wl_shm takes a 32-bit size).
#include "platform/graphics/wayland/shm_buffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {

void OnRelease(void* data, wl_buffer*)
{
    auto* buffer = static_cast<ShmBuffer*>(data);
    buffer->owner->Released(buffer);
}

const wl_buffer_listener BufferListener = {OnRelease};

constexpr std::uint32_t OpaqueBits = 0xFF000000;

}  // namespace

void ShmBuffers::Resize(const BufferShape& newShape)
{
    shape = newShape;
    for (auto& buffer : buffers)
        buffer->retired = true;
    for (std::size_t i = buffers.size(); i-- > 0;)
        if (!buffers[i]->busy)
            Destroy(buffers[i].get());
}

ShmBuffer* ShmBuffers::Free(int& error, bool spare)
{
    for (auto& buffer : buffers)
        if (!buffer->busy && !buffer->retired)
            return buffer.get();
    std::size_t current = static_cast<std::size_t>(
        std::count_if(buffers.begin(), buffers.end(), [](const auto& buffer) { return !buffer->retired; }));
    if (current < MaxBuffers)
        return Make(error);
    if (!spare || buffers.size() >= MaxBuffers + MaxSpares)
        return nullptr;
    ShmBuffer* made = Make(error);
    if (made != nullptr)
        made->retired = true;
    return made;
}

ShmBuffer* ShmBuffers::Make(int& error)
{
    const int width = shape.width;
    const int height = shape.height;
    const std::size_t stride = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
    const std::size_t bytes = stride * static_cast<std::size_t>(height);
    if (width <= 0 || height <= 0 || bytes > INT32_MAX) {
        error = EOVERFLOW;
        return nullptr;
    }
    int file = memfd_create("binclock-window", MFD_CLOEXEC);
    if (file < 0) {
        error = errno;
        return nullptr;
    }
    if (ftruncate(file, static_cast<off_t>(bytes)) != 0) {
        error = errno;
        close(file);
        return nullptr;
    }
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (pixels == MAP_FAILED) {
        error = errno;
        close(file);
        return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, file, static_cast<std::int32_t>(bytes));
    auto made = std::make_unique<ShmBuffer>();
    made->owner = this;
    made->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<std::int32_t>(stride),
                                             WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the memory; the pool and our descriptor are no longer needed.
    wl_shm_pool_destroy(pool);
    close(file);
    made->target = {static_cast<std::uint32_t*>(pixels), width, height, shape.blockScale, 0, 0, OpaqueBits};
    made->bytes = bytes;
    wl_buffer_add_listener(made->buffer, &BufferListener, made.get());
    buffers.push_back(std::move(made));
    return buffers.back().get();
}

void ShmBuffers::Released(ShmBuffer* buffer)
{
    buffer->busy = false;
    if (buffer->retired)
        Destroy(buffer);
}

void ShmBuffers::Destroy(ShmBuffer* buffer)
{
    wl_buffer_destroy(buffer->buffer);
    munmap(buffer->target.pixels, buffer->bytes);
    buffers.erase(std::find_if(buffers.begin(), buffers.end(),
                               [buffer](const auto& held) { return held.get() == buffer; }));
}

void ShmBuffers::DestroyAll()
{
    while (!buffers.empty())
        Destroy(buffers.back().get());
}
