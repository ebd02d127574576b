// What the run-time layer needs from the operating system; one implementation
// per system, chosen by the build.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/runtime/runtime.h"

// Keeps the standard handles usable for checked writes: a write to a stream
// that was closed at start must fail, never reach some later file or socket.
void OsStartStreams();
// One write call; true only when every byte was taken.
bool OsWrite(Stream stream, const char* bytes, int count);
// Any thread: the pieces, in order, straight to the stream in as few write
// calls as the system takes them in; false when not all of them were taken.
struct OsPiece {
    const char* bytes;
    std::size_t count;
};
bool OsWritePieces(Stream stream, const OsPiece* pieces, int count);
[[noreturn]] void OsExit(int code);
// Ends the process now: no exit handlers, no destructors, no flushing.
[[noreturn]] void OsExitNow(int code);
// The value the error report shows for a code address, and whether the
// address lies in the program's own code at all.
bool OsCodeAddress(const void* address, std::uint32_t& shown);
