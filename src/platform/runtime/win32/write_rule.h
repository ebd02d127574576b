// A write on Windows that takes all of its bytes, whatever the output.
// Free of <windows.h> so that the rule is tested on any system.
//
// What Windows promises: in PIPE_NOWAIT mode "ReadFile, WriteFile, and
// ConnectNamedPipe always return immediately" ("CreateNamedPipeA function"),
// and "When writing to a nonblocking, byte-mode pipe handle with insufficient
// buffer space, WriteFile returns TRUE with *lpNumberOfBytesWritten <
// nNumberOfBytesToWrite" ("WriteFile function"), none at all on a full one. The
// program waits for a full output that does not block as it does for one that
// blocks: the rest is written after a short sleep, until all is taken or a
// write fails. A count larger than asked (some consoles' answer to a write a
// text selection held up) counts as all of it.
#pragma once

// Writes `count` bytes through `write(bytes, count, written)`, which returns
// false on failure and sets `written` to the bytes it took, sleeping through
// `wait()` after a write that took none. True once every byte is taken.
template <typename Write, typename Wait>
bool WriteWhole(const char* bytes, unsigned long count, Write write, Wait wait)
{
    while (count > 0) {
        unsigned long written = 0;
        if (!write(bytes, count, written))
            return false;
        if (written >= count)
            return true;
        if (written == 0)
            wait();
        bytes += written;
        count -= written;
    }
    return true;
}
