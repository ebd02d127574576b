// The run-time layer on POSIX systems.
// Relies on: write(2) taking a short line whole on pipes, files and terminals;
// dladdr telling which loaded image an address lies in (glibc, musl, macOS);
// and what program_code.h relies on.
#include "platform/runtime/os.h"

#include <dlfcn.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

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

bool OsWrite(Stream stream, const char* bytes, int count)
{
    int fd = stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO;
    ssize_t written;
    do {
        written = write(fd, bytes, static_cast<size_t>(count));
    } while (written < 0 && errno == EINTR);
    return written == count;
}

void OsExit(int code)
{
    std::exit(code);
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
