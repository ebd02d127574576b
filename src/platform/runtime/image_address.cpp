// The error report's addresses as linked, read from the image's PE headers.
#include "platform/runtime/image_address.h"

namespace {

// Offsets and magic numbers of the PE format.
constexpr std::size_t NewHeaderOffset = 0x3C;  // of the DOS header's e_lfanew
constexpr std::size_t FileHeaderSize = 20;
constexpr std::uint16_t Pe32Magic = 0x10B;
constexpr std::uint16_t Pe32PlusMagic = 0x20B;
// In the optional header: ImageBase is 32 bits at 28 in PE32 and 64 bits at 24
// in PE32+; SizeOfImage is at 56 in both.
constexpr std::size_t Pe32ImageBase = 28;
constexpr std::size_t Pe32PlusImageBase = 24;
constexpr std::size_t SizeOfImageOffset = 56;

std::uint64_t ReadLittleEndian(const unsigned char* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

struct ImageHeaders {
    bool wide = false;  // PE32+
    std::uint64_t linkedBase = 0;
    std::uint64_t imageSize = 0;
};

bool ReadHeaders(const unsigned char* headers, std::size_t size, ImageHeaders& image)
{
    if (size < NewHeaderOffset + 4 || headers[0] != 'M' || headers[1] != 'Z')
        return false;
    std::uint64_t peOffset = ReadLittleEndian(headers + NewHeaderOffset, 4);
    std::uint64_t optional = peOffset + 4 + FileHeaderSize;
    if (optional + SizeOfImageOffset + 4 > size)
        return false;
    const unsigned char* pe = headers + peOffset;
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
        return false;
    std::uint64_t magic = ReadLittleEndian(headers + optional, 2);
    if (magic == Pe32Magic)
        image.linkedBase = ReadLittleEndian(headers + optional + Pe32ImageBase, 4);
    else if (magic == Pe32PlusMagic)
        image.linkedBase = ReadLittleEndian(headers + optional + Pe32PlusImageBase, 8);
    else
        return false;
    image.wide = magic == Pe32PlusMagic;
    image.imageSize = ReadLittleEndian(headers + optional + SizeOfImageOffset, 4);
    return true;
}

}  // namespace

bool LinkedCodeAddress(const unsigned char* headers, std::size_t size, std::uintptr_t loadedBase,
                       std::uintptr_t address, std::uint32_t& shown)
{
    shown = static_cast<std::uint32_t>(address);
    ImageHeaders image;
    if (!ReadHeaders(headers, size, image) || address < loadedBase || address - loadedBase >= image.imageSize)
        return false;
    std::uint64_t offset = address - loadedBase;
    shown = static_cast<std::uint32_t>(image.wide ? offset : image.linkedBase + offset);
    return true;
}
