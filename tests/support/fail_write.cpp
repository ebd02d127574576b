// Preloaded into a real program under test to fail one of its writes: with
// BINCLOCK_FAIL_WRITE=N the N-th write of a lone line end (CR LF), counted from
// 1, fails as on a full disk. Every other write goes through, so the run-time
// error report that follows is written and can be read. A short write would
// not do: Wine writes the rest of a short write to a file itself.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using WriteCall = ssize_t (*)(int, const void*, size_t);

std::atomic<int> lineEndsLeft{[] {
    const char* n = std::getenv("BINCLOCK_FAIL_WRITE");
    return n != nullptr ? std::atoi(n) : 0;
}()};

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count)
{
    static auto real = reinterpret_cast<WriteCall>(dlsym(RTLD_NEXT, "write"));
    if (count == 2 && std::memcmp(bytes, "\r\n", 2) == 0 && lineEndsLeft.fetch_sub(1) == 1) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, bytes, count);
}
