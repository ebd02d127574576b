// Preloaded into a real program under test to make one of its requests to the
// system fail, as a shortage would, and to count them:
//   BINCLOCK_FAIL_ALLOC=N  the N-th allocation (malloc, calloc, realloc, the
//                          aligned kinds, operator new, which asks malloc, and
//                          mmap of anonymous memory), counted from 1 at start-up,
//                          returns null (MAP_FAILED) with ENOMEM
//   BINCLOCK_FAIL_FD=N     the N-th new descriptor (socket, open, openat,
//                          memfd_create, pipe, pipe2) fails with EMFILE
//   BINCLOCK_EAGAIN=SEED   writes to standard output and error fail with EAGAIN
//                          at random, about one in two, as on a full
//                          non-blocking pipe
//   BINCLOCK_COUNTS=FILE   on a normal exit, and at the failure itself, the
//                          counts so far go to FILE as "allocations A
//                          descriptors D injected I", I being 1 once a failure
//                          was made; a SIGTERM writes them too, and ends the
//                          program as it would have
// Relies on glibc's __libc_ allocation entries: the program's own malloc
// (the allocation guard) calls them, so they are where its requests are
// counted; for a program without one, malloc and the rest are counted here.
// Each entry is interposed under its own name: the large-file redirections
// a 32-bit build asks for everywhere (mmap as mmap64) would make two of them one.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::atol(value) : 0;
}

// Read at the first request; zero means never.
std::atomic<long> allocations{0};
std::atomic<long> descriptors{0};
std::atomic<bool> injected{false};
long failAllocation = -1;
long failDescriptor = -1;
std::atomic<unsigned> eagainState{0};
bool settingsRead = false;

void ReadSettings()
{
    // getenv allocates nothing; a race between two first callers reads the same values.
    if (settingsRead)
        return;
    failAllocation = Setting("BINCLOCK_FAIL_ALLOC");
    failDescriptor = Setting("BINCLOCK_FAIL_FD");
    eagainState = static_cast<unsigned>(Setting("BINCLOCK_EAGAIN"));
    settingsRead = true;
}

// Straight through the system, without stdio, which would allocate.
void WriteCounts()
{
    const char* path = std::getenv("BINCLOCK_COUNTS");
    if (path == nullptr)
        return;
    char line[96];
    int length = std::snprintf(line, sizeof line, "allocations %ld descriptors %ld injected %d\n", allocations.load(),
                               descriptors.load(), injected.load() ? 1 : 0);
    int file = static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file < 0)
        return;
    ssize_t written = ::write(file, line, static_cast<size_t>(length));
    static_cast<void>(written);
    close(file);
}

bool FailAllocation()
{
    ReadSettings();
    if (allocations.fetch_add(1) + 1 != failAllocation)
        return false;
    injected = true;
    WriteCounts();
    errno = ENOMEM;
    return true;
}

bool FailDescriptor()
{
    ReadSettings();
    if (descriptors.fetch_add(1) + 1 != failDescriptor)
        return false;
    injected = true;
    WriteCounts();
    errno = EMFILE;
    return true;
}

bool FailWrite(int fd)
{
    ReadSettings();
    if ((fd != STDOUT_FILENO && fd != STDERR_FILENO) || eagainState.load() == 0)
        return false;
    // A small linear congruential sequence: the same seed, the same failures.
    unsigned state = eagainState.load() * 1103515245u + 12345u;
    eagainState = state != 0 ? state : 1;
    if ((state >> 16) % 2 != 0)
        return false;
    errno = EAGAIN;
    return true;
}

template <typename Call>
Call Next(const char* name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

void CountsAtTermination(int signal)
{
    WriteCounts();
    std::signal(signal, SIG_DFL);
    raise(signal);
}

struct CountsAtExit {
    CountsAtExit()
    {
        if (std::getenv("BINCLOCK_COUNTS") != nullptr)
            std::signal(SIGTERM, CountsAtTermination);
    }
    ~CountsAtExit() { WriteCounts(); }
} countsAtExit;

// The allocator's own entries, found before the first request: dlsym of a
// symbol that exists allocates nothing.
struct Allocator {
    void* (*malloc)(size_t);
    void* (*calloc)(size_t, size_t);
    void* (*realloc)(void*, size_t);
    void* (*memalign)(size_t, size_t);
};

const Allocator& Real()
{
    static const Allocator real{Next<void* (*)(size_t)>("__libc_malloc"),
                                Next<void* (*)(size_t, size_t)>("__libc_calloc"),
                                Next<void* (*)(void*, size_t)>("__libc_realloc"),
                                Next<void* (*)(size_t, size_t)>("__libc_memalign")};
    return real;
}

}  // namespace

extern "C" {

void* __libc_malloc(size_t size)
{
    return FailAllocation() ? nullptr : Real().malloc(size);
}

void* __libc_calloc(size_t count, size_t size)
{
    return FailAllocation() ? nullptr : Real().calloc(count, size);
}

void* __libc_realloc(void* block, size_t size)
{
    return FailAllocation() ? nullptr : Real().realloc(block, size);
}

void* __libc_memalign(size_t alignment, size_t size)
{
    return FailAllocation() ? nullptr : Real().memalign(alignment, size);
}

void* malloc(size_t size)
{
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size)
{
    return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size)
{
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, size_t alignment, size_t size)
{
    void* made = __libc_memalign(alignment, size);
    if (made == nullptr)
        return ENOMEM;
    *block = made;
    return 0;
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    static auto next = Next<void* (*)(void*, size_t, int, int, int, off_t)>("mmap");
    if ((flags & MAP_ANONYMOUS) != 0 && FailAllocation())
        return MAP_FAILED;
    return next(address, length, protection, flags, fd, offset);
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off64_t offset)
{
    static auto next = Next<void* (*)(void*, size_t, int, int, int, off64_t)>("mmap64");
    if ((flags & MAP_ANONYMOUS) != 0 && FailAllocation())
        return MAP_FAILED;
    return next(address, length, protection, flags, fd, offset);
}

int socket(int domain, int type, int protocol)
{
    static auto next = Next<int (*)(int, int, int)>("socket");
    return FailDescriptor() ? -1 : next(domain, type, protocol);
}

int open(const char* path, int flags, ...)
{
    static auto next = Next<int (*)(const char*, int, ...)>("open");
    va_list more;
    va_start(more, flags);
    mode_t mode = static_cast<mode_t>(va_arg(more, int));
    va_end(more);
    return FailDescriptor() ? -1 : next(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    static auto next = Next<int (*)(const char*, int, ...)>("open64");
    va_list more;
    va_start(more, flags);
    mode_t mode = static_cast<mode_t>(va_arg(more, int));
    va_end(more);
    return FailDescriptor() ? -1 : next(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    static auto next = Next<int (*)(int, const char*, int, ...)>("openat");
    va_list more;
    va_start(more, flags);
    mode_t mode = static_cast<mode_t>(va_arg(more, int));
    va_end(more);
    return FailDescriptor() ? -1 : next(folder, path, flags, mode);
}

int memfd_create(const char* name, unsigned flags)
{
    static auto next = Next<int (*)(const char*, unsigned)>("memfd_create");
    return FailDescriptor() ? -1 : next(name, flags);
}

int pipe(int ends[2])
{
    static auto next = Next<int (*)(int*)>("pipe");
    return FailDescriptor() ? -1 : next(ends);
}

int pipe2(int ends[2], int flags)
{
    static auto next = Next<int (*)(int*, int)>("pipe2");
    return FailDescriptor() ? -1 : next(ends, flags);
}

ssize_t write(int fd, const void* bytes, size_t count)
{
    static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    return FailWrite(fd) ? -1 : next(fd, bytes, count);
}

ssize_t writev(int fd, const iovec* pieces, int count)
{
    static auto next = Next<ssize_t (*)(int, const iovec*, int)>("writev");
    return FailWrite(fd) ? -1 : next(fd, pieces, count);
}

}  // extern "C"
