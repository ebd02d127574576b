// The run-time layer on POSIX systems.
// Relies on: write(2) taking a short line whole on pipes, files and terminals,
// and poll(2) telling when a descriptor left non-blocking by the parent takes
// bytes again;
// dladdr telling which loaded image an address lies in (glibc, musl, macOS);
// and what program_code.h relies on.
#include "platform/runtime/os.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/runtime/posix/descriptors.h"
#include "platform/runtime/posix/program_code.h"

void OsStartStreams()
{
    // A reader that went away must show as a failed write, not end us by signal.
    std::signal(SIGPIPE, SIG_IGN);
    // So must a file-size limit (ulimit -f) that the output reaches.
    std::signal(SIGXFSZ, SIG_IGN);
    // A closed standard handle gets a read-only /dev/null, so writes to it keep
    // failing and no descriptor opened later (the display connection) can take its place.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int placeholder = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (placeholder >= 0 && placeholder != fd) {
            dup2(placeholder, fd);
            close(placeholder);
        }
    }
}

namespace {

// Written by KeepStandardErrorAt on the thread that catches a library's words;
// read by any writer; atomic, no lock.
std::atomic<int> keptErrorOutput{-1};

// Until a descriptor whose writes would block takes bytes again, or has failed.
void AwaitWritable(int fd)
{
    pollfd wanted{fd, POLLOUT, 0};
    while (poll(&wanted, 1, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace

bool OsWritePieces(Stream stream, const OsPiece* pieces, int count)
{
    const int kept = keptErrorOutput.load();
    int fd = stream == Stream::Output ? STDOUT_FILENO : kept >= 0 ? kept : STDERR_FILENO;
    constexpr int MaxPieces = 8;
    iovec vectors[MaxPieces];
    int left = 0;
    for (int i = 0; i < count && left < MaxPieces; ++i)
        if (pieces[i].count > 0)
            vectors[left++] = {const_cast<char*>(pieces[i].bytes), pieces[i].count};
    iovec* next = vectors;
    // A full pipe or terminal set non-blocking is a slow reader, not a
    // failure: wait for it as a blocking write would. A part taken is
    // followed by the rest; the write after a short one names its failure.
    while (left > 0) {
        ssize_t written = left == 1 ? write(fd, next->iov_base, next->iov_len) : writev(fd, next, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                AwaitWritable(fd);
                continue;
            }
            return false;
        }
        auto taken = static_cast<std::size_t>(written);
        while (left > 0 && taken >= next->iov_len) {
            taken -= next->iov_len;
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + taken;
            next->iov_len -= taken;
        }
    }
    return true;
}

void KeepStandardErrorAt(int fd)
{
    keptErrorOutput = fd;
}

bool OsWrite(Stream stream, const char* bytes, int count)
{
    const OsPiece whole{bytes, static_cast<std::size_t>(count)};
    return OsWritePieces(stream, &whole, 1);
}

void OsExit(int code)
{
    std::exit(code);
}

void OsExitNow(int code)
{
    _exit(code);
}

bool OsCodeAddress(const void* address, std::uint32_t& shown)
{
    // The program's own image is the one this function was loaded with.
    static const void* const programBase = [] {
        Dl_info self{};
        dladdr(reinterpret_cast<const void*>(&OsCodeAddress), &self);
        return static_cast<const void*>(self.dli_fbase);
    }();
    Dl_info found{};
    bool inProgram = dladdr(address, &found) != 0 && found.dli_fbase == programBase && InProgramCode(address);
    // Shown relative to the image's start, so that addr2line resolves it in a
    // position-independent executable.
    shown = static_cast<std::uint32_t>(static_cast<const char*>(address) - static_cast<const char*>(programBase));
    return inProgram;
}
