// Preloaded into a real program under test to move its wall clock: with
// BINCLOCK_REALTIME_START=T (seconds since 1970) the realtime clock reads T the
// first time the program's own code reads it and runs on from there; the
// amount it is moved by is taken then, once, so that a slow start (under an
// emulator or a sanitizer) does not eat into the time chosen. Readings by the
// libraries before that (libwayland stamps its protocol log with the wall
// clock) are left as they are, so that they do not start the clock early.
// With BINCLOCK_REALTIME_ANY_CALLER=1 the first reading by any code starts it:
// a Windows program under Wine reads the clock through Wine's libraries.
// libfaketime does the like, but Debian 12's leaves the 64-bit-time calls of
// a 32-bit program alone, and it also wraps the thread library's timed waits.
// The program reads the wall clock only through clock_gettime, so that is all
// this moves: the 32-bit entry and, where the C library has one, the 64-bit one.
#undef _TIME_BITS
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/runtime/posix/program_code.h"

namespace {

template <typename Call>
Call* Next(const char* name)
{
    return reinterpret_cast<Call*>(dlsym(RTLD_NEXT, name));
}

// Taken at the program's first reading of the realtime clock, by whichever of
// its threads reads first; read-only after. Zero (the clock as it is) until then.
std::int64_t offset = 0;
std::once_flag offsetTaken;
std::atomic<bool> taken{false};

std::int64_t Offset(std::int64_t realSeconds, const void* caller)
{
    static const bool anyCaller = std::getenv("BINCLOCK_REALTIME_ANY_CALLER") != nullptr;
    if (!taken.load(std::memory_order_acquire) && (anyCaller || InProgramCode(caller))) {
        std::call_once(offsetTaken, [realSeconds] {
            if (const char* start = std::getenv("BINCLOCK_REALTIME_START"))
                offset = std::strtoll(start, nullptr, 10) - realSeconds;
            taken.store(true, std::memory_order_release);
        });
    }
    return taken.load(std::memory_order_acquire) ? offset : 0;
}

bool IsRealtime(clockid_t clock)
{
    return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
}

// Moves a count of seconds by the offset; false, as the C library fails with
// EOVERFLOW, where the caller's type cannot hold the moved count.
template <typename Seconds>
bool Moved(Seconds& seconds, const void* caller)
{
    std::int64_t moved = static_cast<std::int64_t>(seconds) + Offset(static_cast<std::int64_t>(seconds), caller);
    if (static_cast<std::int64_t>(static_cast<Seconds>(moved)) != moved) {
        errno = EOVERFLOW;
        return false;
    }
    seconds = static_cast<Seconds>(moved);
    return true;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* now) noexcept
{
    static auto real = Next<int(clockid_t, timespec*)>("clock_gettime");
    int result = real(clock, now);
    if (result == 0 && IsRealtime(clock) && !Moved(now->tv_sec, __builtin_return_address(0)))
        return -1;
    return result;
}

#if __TIMESIZE == 32
// The C library's struct __timespec64 on a little-endian 32-bit system.
struct Timespec64 {
    std::int64_t seconds;
    std::int32_t nanoseconds;
    std::int32_t padding;
};

extern "C" int __clock_gettime64(clockid_t clock, Timespec64* now) noexcept
{
    static auto real = Next<int(clockid_t, Timespec64*)>("__clock_gettime64");
    int result = real(clock, now);
    if (result == 0 && IsRealtime(clock) && !Moved(now->seconds, __builtin_return_address(0)))
        return -1;
    return result;
}
#endif
