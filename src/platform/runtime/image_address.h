// Where a code address of the running program lies in its image as linked, so
// that the error report's addresses match the link map whatever base the
// loader chose, and whether it lies in the program's code at all. Free of
// <windows.h> so that it is tested on any system.
#pragma once

#include <cstddef>
#include <cstdint>

// What the error report needs of the image, read from its PE headers.
struct ImageLayout {
    bool wide = false;             // PE32+
    std::uint64_t linkedBase = 0;  // ImageBase
    std::uint32_t imageSize = 0;   // SizeOfImage
    // The sections that hold code, as offsets in the image loaded.
    struct Range {
        std::uint32_t start = 0;
        std::uint32_t end = 0;  // one past the last byte
    };
    static constexpr int MaxCodeRanges = 8;
    Range code[MaxCodeRanges];
    int codeRanges = 0;
};

// The layout of the image whose first `size` bytes (the file's, or the
// loaded image's own headers) are `headers`. False for anything that is no
// Windows image, or whose headers do not fit in the bytes.
bool ReadImageLayout(const unsigned char* headers, std::size_t size, ImageLayout& layout);

// Whether a file's headers are those of the loaded image: every field the
// loader leaves as it found them agrees (the COFF header, the optional
// header's sizes, entry point, alignments, checksum, subsystem and
// characteristics, and the section table); only ImageBase, which Windows
// rewrites when it moves the image, may differ.
bool SameImage(const unsigned char* file, std::size_t fileSize, const unsigned char* loaded,
               std::size_t loadedSize);

// True when `address` lies in the image's code, with the image loaded at
// `loadedBase`; `shown` is then the address as linked for a 32-bit image and
// the offset in the image for a 64-bit one, whose linked addresses do not fit
// in 32 bits. False, with `shown` the address itself, for an address outside
// the code (another image, the image's data, its headers).
bool LinkedCodeAddress(const ImageLayout& image, std::uintptr_t loadedBase, std::uintptr_t address,
                       std::uint32_t& shown);
