// Preloaded into a real program under test to make one of its writes short:
// with BINCLOCK_SHORT_WRITE=N the N-th write of a lone line end (CR LF),
// counted from 1, takes one byte only. Every other write goes through, so the
// run-time error report that follows is written and can be read.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

using WriteCall = ssize_t (*)(int, const void*, size_t);

std::atomic<int> lineEndsLeft{[] {
    const char* n = std::getenv("BINCLOCK_SHORT_WRITE");
    return n != nullptr ? std::atoi(n) : 0;
}()};

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count)
{
    static auto real = reinterpret_cast<WriteCall>(dlsym(RTLD_NEXT, "write"));
    if (count == 2 && std::memcmp(bytes, "\r\n", 2) == 0 && lineEndsLeft.fetch_sub(1) == 1)
        return real(fd, bytes, 1);
    return real(fd, bytes, count);
}
