// The error report's addresses as linked, read from the image's PE headers.
#include "platform/runtime/image_address.h"

#include <cstring>

namespace {

// Offsets and magic numbers of the PE format ("PE Format" in Microsoft's
// documentation).
constexpr std::size_t NewHeaderOffset = 0x3C;  // of the DOS header's e_lfanew
constexpr std::size_t FileHeaderSize = 20;
constexpr std::size_t NumberOfSectionsOffset = 2;      // in the COFF header
constexpr std::size_t SizeOfOptionalHeaderOffset = 16;  // in the COFF header
constexpr std::uint16_t Pe32Magic = 0x10B;
constexpr std::uint16_t Pe32PlusMagic = 0x20B;
// In the optional header: ImageBase is 32 bits at 28 in PE32 and 64 bits at 24
// in PE32+; the fields compared by SameImage lie at the same places in both.
constexpr std::size_t Pe32ImageBase = 28;
constexpr std::size_t Pe32PlusImageBase = 24;
constexpr std::size_t SizeOfImageOffset = 56;
constexpr std::size_t SectionHeaderSize = 40;
constexpr std::size_t SectionVirtualSize = 8;
constexpr std::size_t SectionVirtualAddress = 12;
constexpr std::size_t SectionCharacteristics = 36;
constexpr std::uint32_t SectionHoldsCode = 0x00000020;     // IMAGE_SCN_CNT_CODE
constexpr std::uint32_t SectionExecutable = 0x20000000;    // IMAGE_SCN_MEM_EXECUTE

// The optional header's fields that relocation leaves alone, {offset, size}:
// Magic, SizeOfCode, SizeOf(Un)InitializedData, AddressOfEntryPoint,
// BaseOfCode, SectionAlignment, FileAlignment, SizeOfImage, SizeOfHeaders,
// CheckSum, Subsystem, DllCharacteristics.
constexpr struct {
    std::size_t offset;
    std::size_t size;
} FixedFields[] = {{0, 2}, {4, 4}, {8, 4}, {12, 4}, {16, 4}, {20, 4}, {32, 4},
                   {36, 4}, {56, 4}, {60, 4}, {64, 4}, {68, 2}, {70, 2}};

std::uint64_t ReadLittleEndian(const unsigned char* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// Where the headers' parts lie in the bytes, each checked to fit in them.
struct HeaderPlaces {
    std::size_t fileHeader = 0;
    std::size_t optional = 0;
    std::size_t sections = 0;
    std::size_t sectionCount = 0;
    std::uint16_t magic = 0;
};

bool FindHeaders(const unsigned char* headers, std::size_t size, HeaderPlaces& places)
{
    if (size < NewHeaderOffset + 4 || headers[0] != 'M' || headers[1] != 'Z')
        return false;
    const std::uint64_t peOffset = ReadLittleEndian(headers + NewHeaderOffset, 4);
    if (peOffset > size || size - peOffset < 4 + FileHeaderSize)
        return false;
    const unsigned char* pe = headers + peOffset;
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
        return false;
    places.fileHeader = static_cast<std::size_t>(peOffset + 4);
    places.optional = places.fileHeader + FileHeaderSize;
    const std::size_t optionalSize =
        static_cast<std::size_t>(ReadLittleEndian(headers + places.fileHeader + SizeOfOptionalHeaderOffset, 2));
    places.sectionCount =
        static_cast<std::size_t>(ReadLittleEndian(headers + places.fileHeader + NumberOfSectionsOffset, 2));
    places.sections = places.optional + optionalSize;
    // Every optional-header field read lies within its declared size, and the
    // section table within the bytes.
    if (optionalSize < SizeOfImageOffset + 16 || places.sections > size ||
        (size - places.sections) / SectionHeaderSize < places.sectionCount)
        return false;
    places.magic = static_cast<std::uint16_t>(ReadLittleEndian(headers + places.optional, 2));
    return places.magic == Pe32Magic || places.magic == Pe32PlusMagic;
}

}  // namespace

bool ReadImageLayout(const unsigned char* headers, std::size_t size, ImageLayout& layout)
{
    HeaderPlaces places;
    if (!FindHeaders(headers, size, places))
        return false;
    layout = ImageLayout();
    layout.wide = places.magic == Pe32PlusMagic;
    layout.linkedBase = layout.wide ? ReadLittleEndian(headers + places.optional + Pe32PlusImageBase, 8)
                                    : ReadLittleEndian(headers + places.optional + Pe32ImageBase, 4);
    layout.imageSize = static_cast<std::uint32_t>(ReadLittleEndian(headers + places.optional + SizeOfImageOffset, 4));
    for (std::size_t i = 0; i < places.sectionCount && layout.codeRanges < ImageLayout::MaxCodeRanges; ++i) {
        const unsigned char* section = headers + places.sections + i * SectionHeaderSize;
        const auto characteristics = ReadLittleEndian(section + SectionCharacteristics, 4);
        if ((characteristics & (SectionHoldsCode | SectionExecutable)) == 0)
            continue;
        const std::uint64_t start = ReadLittleEndian(section + SectionVirtualAddress, 4);
        const std::uint64_t end = start + ReadLittleEndian(section + SectionVirtualSize, 4);
        // A section that claims more than the image is no code of it.
        if (end > layout.imageSize)
            continue;
        layout.code[layout.codeRanges++] = {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
    }
    return true;
}

bool SameImage(const unsigned char* file, std::size_t fileSize, const unsigned char* loaded, std::size_t loadedSize)
{
    HeaderPlaces inFile;
    HeaderPlaces inMemory;
    if (!FindHeaders(file, fileSize, inFile) || !FindHeaders(loaded, loadedSize, inMemory))
        return false;
    if (std::memcmp(file + inFile.fileHeader, loaded + inMemory.fileHeader, FileHeaderSize) != 0)
        return false;
    for (const auto& field : FixedFields) {
        if (std::memcmp(file + inFile.optional + field.offset, loaded + inMemory.optional + field.offset,
                        field.size) != 0)
            return false;
    }
    // The same COFF header gives the same number of sections.
    return std::memcmp(file + inFile.sections, loaded + inMemory.sections,
                       inFile.sectionCount * SectionHeaderSize) == 0;
}

bool LinkedCodeAddress(const ImageLayout& image, std::uintptr_t loadedBase, std::uintptr_t address,
                       std::uint32_t& shown)
{
    shown = static_cast<std::uint32_t>(address);
    if (address < loadedBase || address - loadedBase >= image.imageSize)
        return false;
    const auto offset = static_cast<std::uint32_t>(address - loadedBase);
    for (int i = 0; i < image.codeRanges; ++i) {
        if (offset >= image.code[i].start && offset < image.code[i].end) {
            shown = static_cast<std::uint32_t>(image.wide ? offset : image.linkedBase + offset);
            return true;
        }
    }
    return false;
}
