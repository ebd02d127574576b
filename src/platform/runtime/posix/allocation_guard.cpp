// The process's allocations on POSIX systems: a small request that finds no
// memory ends the program with one line instead of handing the null to a
// library that would crash on it (libX11 asserts, xkbcommon dereferences).
// Relies on: glibc's __libc_ allocation entries, which these definitions of
// the standard ones call; the executable's own definitions taking the place of
// libc's for every library it loads; operator new asking malloc.
// Cannot: guard what a library gets from mmap itself, or the allocator the
// sanitizers bring, which is left in place in their builds.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BINCLOCK_SANITIZED_ALLOCATOR
#endif
#endif
#else
#define BINCLOCK_SANITIZED_ALLOCATOR
#endif

#if !defined(BINCLOCK_SANITIZED_ALLOCATOR)

#include <cerrno>
#include <cstddef>

#include "platform/runtime/runtime.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

// A request this large is for a picture's worth of pixels, whose callers
// check (the off-screen copy says which size it could not have); below it, no
// caller in the process is trusted to.
constexpr std::size_t LargestGuardedRequest = std::size_t{1} << 20;

void* Guarded(void* block, std::size_t size)
{
    if (block == nullptr && size > 0 && size < LargestGuardedRequest)
        Fatal("not enough memory");
    return block;
}

std::size_t Total(std::size_t count, std::size_t size)
{
    std::size_t total = 0;
    // An impossible size is the caller's to see refused, like a large one.
    return __builtin_mul_overflow(count, size, &total) ? LargestGuardedRequest : total;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size)
{
    return Guarded(__libc_malloc(size), size);
}

void* calloc(std::size_t count, std::size_t size)
{
    return Guarded(__libc_calloc(count, size), Total(count, size));
}

void* realloc(void* block, std::size_t size)
{
    // realloc(block, 0) frees and may return null: that is no failure.
    return Guarded(__libc_realloc(block, size), size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    return Guarded(__libc_memalign(alignment, size), size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size)
{
    // A bad alignment is refused before any memory is asked for.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* made = memalign(alignment, size);
    if (made == nullptr)
        return ENOMEM;
    *block = made;
    return 0;
}

}  // extern "C"

#endif
