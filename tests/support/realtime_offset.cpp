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
// With BINCLOCK_REALTIME_HELD=FILE the clock also stands still while the tests
// hold the program stopped to read its window: FILE holds the nanoseconds held
// so far (a 64-bit number in the machine's order, added to only while every
// thread is stopped), which the wall clock is set back by and which the
// program's own pauses (nanosleep) do not count.
#undef _TIME_BITS
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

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

constexpr std::int64_t NanosecondsPerSecond = 1000000000;

// Owner: the tests, which write it only while the program is stopped; read-only
// here and mapped once, by whichever thread asks first. Zero without a file.
std::int64_t Held()
{
    static const volatile std::int64_t* const held = []() -> const volatile std::int64_t* {
        static const std::int64_t none = 0;
        const char* path = std::getenv("BINCLOCK_REALTIME_HELD");
        const int file = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
        if (file < 0)
            return &none;
        void* map = mmap(nullptr, sizeof(std::int64_t), PROT_READ, MAP_SHARED, file, 0);
        close(file);
        return map == MAP_FAILED ? &none : static_cast<const volatile std::int64_t*>(map);
    }();
    return *held;
}

// Sets a reading back by the time held.
template <typename Seconds, typename Nanoseconds>
void SetBack(Seconds& seconds, Nanoseconds& nanoseconds)
{
    const std::int64_t held = Held();
    std::int64_t whole = static_cast<std::int64_t>(seconds) - held / NanosecondsPerSecond;
    std::int64_t part = static_cast<std::int64_t>(nanoseconds) - held % NanosecondsPerSecond;
    if (part < 0) {
        part += NanosecondsPerSecond;
        --whole;
    }
    seconds = static_cast<Seconds>(whole);
    nanoseconds = static_cast<Nanoseconds>(part);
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

// The monotonic time the program's pauses are measured by: the real one less the time held.
std::int64_t HeldMonotonic()
{
    static auto real = Next<int(clockid_t, timespec*)>("clock_gettime");
    timespec now{};
    real(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * NanosecondsPerSecond + now.tv_nsec - Held();
}

// A pause of the program's own ends once its length has passed on the held
// clock, however long it was stopped; a library's is left as it is.
template <typename Span, typename Sleep>
int Pause(const Span& wanted, Span* rest, const void* caller, Sleep sleep)
{
    if (!InProgramCode(caller))
        return sleep(wanted, rest);
    const std::int64_t end =
        HeldMonotonic() + static_cast<std::int64_t>(wanted.tv_sec) * NanosecondsPerSecond + wanted.tv_nsec;
    for (;;) {
        const std::int64_t left = end - HeldMonotonic();
        if (left <= 0)
            return 0;
        Span step{};
        step.tv_sec = static_cast<decltype(step.tv_sec)>(left / NanosecondsPerSecond);
        step.tv_nsec = static_cast<decltype(step.tv_nsec)>(left % NanosecondsPerSecond);
        if (sleep(step, nullptr) != 0) {
            if (rest)
                *rest = step;  // a signal cut it short: about what was left, as the C library says
            return -1;
        }
    }
}

}  // namespace

extern "C" int nanosleep(const timespec* wanted, timespec* rest)
{
    static auto real = Next<int(const timespec*, timespec*)>("nanosleep");
    return Pause(*wanted, rest, __builtin_return_address(0),
                 [](const timespec& span, timespec* left) { return real(&span, left); });
}

extern "C" int clock_gettime(clockid_t clock, timespec* now) noexcept
{
    static auto real = Next<int(clockid_t, timespec*)>("clock_gettime");
    int result = real(clock, now);
    if (result == 0 && IsRealtime(clock)) {
        SetBack(now->tv_sec, now->tv_nsec);
        if (!Moved(now->tv_sec, __builtin_return_address(0)))
            return -1;
    }
    return result;
}

#if __TIMESIZE == 32
// The C library's struct __timespec64 on a little-endian 32-bit system.
struct Timespec64 {
    std::int64_t tv_sec;
    std::int32_t tv_nsec;
    std::int32_t padding;
};

extern "C" int __clock_gettime64(clockid_t clock, Timespec64* now) noexcept
{
    static auto real = Next<int(clockid_t, Timespec64*)>("__clock_gettime64");
    int result = real(clock, now);
    if (result == 0 && IsRealtime(clock)) {
        SetBack(now->tv_sec, now->tv_nsec);
        if (!Moved(now->tv_sec, __builtin_return_address(0)))
            return -1;
    }
    return result;
}

extern "C" int __nanosleep64(const Timespec64* wanted, Timespec64* rest)
{
    static auto real = Next<int(const Timespec64*, Timespec64*)>("__nanosleep64");
    return Pause(*wanted, rest, __builtin_return_address(0),
                 [](const Timespec64& span, Timespec64* left) { return real(&span, left); });
}
#endif
