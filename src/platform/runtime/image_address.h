// Where a code address of the running program lies in its image as linked, so
// that the error report's addresses match the link map whatever base the
// loader chose. Free of <windows.h> so that it is tested on any system.
#pragma once

#include <cstddef>
#include <cstdint>

// `headers` are the first `size` bytes of the image's file, whose headers give
// the base it was linked at and its size; `loadedBase` is where it lies in
// memory now. True when `address` lies in the image; `shown` is then the
// address as linked for a 32-bit image and the offset in the image for a 64-bit
// one, whose linked addresses do not fit in 32 bits. False, with `shown` the
// address itself, for an address outside the image or headers that are no
// Windows image.
bool LinkedCodeAddress(const unsigned char* headers, std::size_t size, std::uintptr_t loadedBase,
                       std::uintptr_t address, std::uint32_t& shown);
