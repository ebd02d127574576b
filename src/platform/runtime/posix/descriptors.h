// What the display connections check about the process's descriptors, so that
// no connection takes a standard stream's place and a failure for want of a
// descriptor says so instead of blaming the display.
#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// A connection on standard input, output or error would take in what the
// program writes there. They are kept open from the start (OsStartStreams), so
// only a library that closed one since can hand out such a number; a connection
// that gets one is refused.
inline bool IsStandardStream(int fd)
{
    return fd >= 0 && fd <= STDERR_FILENO;
}

// Why a display connection that just failed is the process's doing rather than
// the display's: a standard stream is closed, or no descriptor is left (the
// process's or the system's limit). Null when neither holds.
inline const char* DescriptorTrouble()
{
    for (int fd = 0; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            return "standard input, output or error is closed";
    int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe >= 0) {
        close(probe);
        return nullptr;
    }
    return errno == EMFILE || errno == ENFILE ? std::strerror(errno) : nullptr;
}

// While a library's own words on standard error are caught (its descriptor
// pointing elsewhere for a moment), the program's lines go to `fd`, the real
// standard error kept aside; -1 returns them to standard error. Any thread.
void KeepStandardErrorAt(int fd);
