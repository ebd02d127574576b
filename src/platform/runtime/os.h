// What the run-time layer needs from the operating system; one implementation
// per system, chosen by the build.
#pragma once

#include <cstdint>

#include "platform/runtime/runtime.h"

// Keeps the standard handles usable for checked writes: a write to a stream
// that was closed at start must fail, never reach some later file or socket.
void OsStartStreams();
// One write call; true only when every byte was taken.
bool OsWrite(Stream stream, const char* bytes, int count);
[[noreturn]] void OsExit(int code);
// The value the error report shows for a code address, and whether the
// address lies in the program's own code at all.
bool OsCodeAddress(const void* address, std::uint32_t& shown);
