// The error report's addresses as linked, whatever base the loader chose, and
// only for the program's code: on the Windows program's own headers where it
// has been built, and on small headers made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/runtime/image_address.h"

namespace {

using Bytes = std::vector<unsigned char>;

void Put(Bytes& bytes, std::size_t at, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.at(at + i) = static_cast<unsigned char>(value >> (8 * i));
}

constexpr std::size_t Pe = 0x80;
constexpr std::size_t Optional = Pe + 4 + 20;
constexpr std::size_t OptionalSize = 0xE0;  // a PE32's; the fields read lie at the same places in PE32+
constexpr std::size_t Sections = Optional + OptionalSize;

// The headers of an image linked at `base`, `size` bytes long once loaded,
// with code from 0x1000 to 0x2E000, then data and .bss.
Bytes MadeHeaders(bool wide, std::uint64_t base, std::uint32_t size)
{
    Bytes bytes(1024, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    Put(bytes, 0x3C, Pe, 4);
    bytes[Pe] = 'P';
    bytes[Pe + 1] = 'E';
    Put(bytes, Pe + 4, wide ? 0x8664 : 0x14C, 2);
    Put(bytes, Pe + 4 + 2, 3, 2);  // sections
    Put(bytes, Pe + 4 + 16, OptionalSize, 2);
    Put(bytes, Optional, wide ? 0x20B : 0x10B, 2);
    if (wide)
        Put(bytes, Optional + 24, base, 8);
    else
        Put(bytes, Optional + 28, base, 4);
    Put(bytes, Optional + 16, 0x1500, 4);  // entry point
    Put(bytes, Optional + 56, size, 4);
    const struct {
        const char* name;
        std::uint32_t start, length, characteristics;
    } sections[] = {{".text", 0x1000, 0x2D000, 0x60000020},
                    {".data", 0x2E000, 0x1000, 0xC0000040},
                    {".bss", 0x2F000, 0x1000, 0xC0000080}};
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = Sections + 40 * i;
        std::copy(sections[i].name, sections[i].name + 5, bytes.begin() + at);
        Put(bytes, at + 8, sections[i].length, 4);
        Put(bytes, at + 12, sections[i].start, 4);
        Put(bytes, at + 36, sections[i].characteristics, 4);
    }
    return bytes;
}

Bytes FileStart(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    Bytes bytes(std::istreambuf_iterator<char>(file), {});
    bytes.resize(std::min<std::size_t>(bytes.size(), 4096));
    return bytes;
}

ImageLayout Layout(const Bytes& headers)
{
    ImageLayout layout;
    EXPECT_TRUE(ReadImageLayout(headers.data(), headers.size(), layout));
    return layout;
}

std::uint32_t Shown(const Bytes& headers, std::uintptr_t loadedBase, std::uintptr_t address)
{
    std::uint32_t shown = 0;
    EXPECT_TRUE(LinkedCodeAddress(Layout(headers), loadedBase, address, shown)) << std::hex << address;
    return shown;
}

// 64 KiB aligned, as Windows places images: the linked base, and others ASLR may choose.
const std::uintptr_t LoadBases[] = {0x00400000, 0x00010000, 0x00B70000, 0x7FF30000};

TEST(LinkedCodeAddress, A32BitImageShowsItsLinkedAddressAtEveryLoadBase)
{
    // A 32-bit program as the cross build links it: at 0x400000, its code from 0x401000.
    Bytes made = MadeHeaders(false, 0x400000, 0x30000);
    Bytes built = FileStart(BINCLOCK_WIN32_EXE);
    for (const Bytes* headers : {&made, &built}) {
        if (headers->empty())
            continue;  // the Windows program has not been built here
        for (std::uintptr_t base : LoadBases) {
            EXPECT_EQ(Shown(*headers, base, base + 0x1000), 0x401000u) << std::hex << base;
            EXPECT_EQ(Shown(*headers, base, base + 0x2657), 0x402657u) << std::hex << base;
        }
    }
}

TEST(LinkedCodeAddress, A64BitImageShowsTheOffsetInItsImage)
{
    Bytes made = MadeHeaders(true, 0x140000000, 0x30000);
    for (std::uintptr_t base : LoadBases)
        EXPECT_EQ(Shown(made, base, base + 0x2657), 0x2657u) << std::hex << base;
}

TEST(LinkedCodeAddress, OnlyTheImagesCodeIsShownAsCode)
{
    const std::uintptr_t base = 0x00B70000;
    for (bool wide : {false, true}) {
        const ImageLayout image = Layout(MadeHeaders(wide, wide ? 0x140000000 : 0x400000, 0x30000));
        const struct {
            const char* name;
            std::uintptr_t address;
            bool code;
        } cases[] = {
            {"below the image", base - 1, false},
            {"the headers", base + 0x10, false},
            {"the first byte of the code", base + 0x1000, true},
            {"the last byte of the code", base + 0x2DFFF, true},
            {"the data", base + 0x2E000, false},
            {"a variable in .bss", base + 0x2F380, false},
            {"just past the image", base + 0x30000, false},
        };
        for (const auto& c : cases) {
            std::uint32_t shown = 0;
            EXPECT_EQ(LinkedCodeAddress(image, base, c.address, shown), c.code) << c.name << (wide ? ", 64-bit" : "");
            if (!c.code) {
                EXPECT_EQ(shown, static_cast<std::uint32_t>(c.address)) << c.name;
            }
        }
    }
}

TEST(LinkedCodeAddress, TheBuiltProgramsDataIsNoCode)
{
    Bytes built = FileStart(BINCLOCK_WIN32_EXE);
    if (built.empty())
        GTEST_SKIP() << "the Windows program has not been built here";
    const ImageLayout image = Layout(built);
    ASSERT_GE(image.codeRanges, 1);
    std::uint32_t shown = 0;
    // Its last page holds no code: .bss or relocations, never .text, which comes first.
    EXPECT_FALSE(LinkedCodeAddress(image, 0x400000, 0x400000 + image.imageSize - 1, shown));
    EXPECT_TRUE(LinkedCodeAddress(image, 0x400000, 0x400000 + image.code[0].start, shown));
}

TEST(ReadImageLayout, HeadersOfNoImageAreRefused)
{
    Bytes image = MadeHeaders(false, 0x400000, 0x30000);
    Bytes noMz = image;
    noMz[0] = 'X';
    Bytes noPe = image;
    noPe[Pe + 1] = 'X';
    Bytes unknownMagic = image;
    Put(unknownMagic, Optional, 0x107, 2);
    Bytes peBeyondTheBytes = image;
    Put(peBeyondTheBytes, 0x3C, 0xFFFFFFF0, 4);
    Bytes sectionsBeyondTheBytes = image;
    Put(sectionsBeyondTheBytes, Pe + 4 + 2, 0xFFFF, 2);
    Bytes optionalTooShort = image;
    Put(optionalTooShort, Pe + 4 + 16, 0x40, 2);
    Bytes cut(image.begin(), image.begin() + 0xC0);
    const struct {
        const char* name;
        const Bytes& headers;
    } cases[] = {
        {"no MZ", noMz},
        {"no PE signature", noPe},
        {"neither PE32 nor PE32+", unknownMagic},
        {"PE header beyond the bytes", peBeyondTheBytes},
        {"section table beyond the bytes", sectionsBeyondTheBytes},
        {"optional header too short for its fields", optionalTooShort},
        {"headers cut short", cut},
    };
    for (const auto& c : cases) {
        ImageLayout layout;
        EXPECT_FALSE(ReadImageLayout(c.headers.data(), c.headers.size(), layout)) << c.name;
    }
}

TEST(SameImage, OnlyTheImageBaseMayDifferBetweenTheFileAndTheLoadedImage)
{
    const Bytes file = MadeHeaders(false, 0x400000, 0x30000);
    auto changed = [&](std::size_t at, std::uint64_t value, int count) {
        Bytes loaded = file;
        Put(loaded, at, value, count);
        return loaded;
    };
    const struct {
        const char* name;
        Bytes loaded;
        bool same;
    } cases[] = {
        {"the same headers", file, true},
        {"moved by ASLR: ImageBase rewritten", changed(Optional + 28, 0x00B70000, 4), true},
        {"another SizeOfImage", changed(Optional + 56, 0x31000, 4), false},
        {"another entry point", changed(Optional + 16, 0x1600, 4), false},
        {"another link time", changed(Pe + 4 + 4, 0x65000000, 4), false},
        {"another machine", changed(Pe + 4, 0x8664, 2), false},
        {"another CheckSum", changed(Optional + 64, 0x1234, 4), false},
        {"a section moved", changed(Sections + 40 + 12, 0x2E800, 4), false},
        {"a section grown", changed(Sections + 8, 0x2D100, 4), false},
        {"no image at all", changed(0, 'X', 1), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameImage(c.loaded.data(), c.loaded.size(), file.data(), file.size()), c.same) << c.name;
    const Bytes wide = MadeHeaders(true, 0x140000000, 0x30000);
    Bytes movedWide = wide;
    Put(movedWide, Optional + 24, 0x7FF612340000, 8);
    EXPECT_TRUE(SameImage(wide.data(), wide.size(), movedWide.data(), movedWide.size()));
}

}  // namespace
