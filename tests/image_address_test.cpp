// The error report's addresses as linked, whatever base the loader chose: on
// the Windows program's own headers where it has been built, and on small
// headers made here.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/runtime/image_address.h"

namespace {

using Bytes = std::vector<unsigned char>;

void Put(Bytes& bytes, std::size_t at, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The headers of an image linked at `base`, `size` bytes long once loaded.
Bytes MadeHeaders(bool wide, std::uint64_t base, std::uint32_t size)
{
    Bytes bytes(512, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    const std::size_t pe = 0x80;
    Put(bytes, 0x3C, pe, 4);
    bytes[pe] = 'P';
    bytes[pe + 1] = 'E';
    const std::size_t optional = pe + 4 + 20;
    Put(bytes, optional, wide ? 0x20B : 0x10B, 2);
    if (wide)
        Put(bytes, optional + 24, base, 8);
    else
        Put(bytes, optional + 28, base, 4);
    Put(bytes, optional + 56, size, 4);
    return bytes;
}

Bytes FileStart(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    Bytes bytes(std::istreambuf_iterator<char>(file), {});
    bytes.resize(std::min<std::size_t>(bytes.size(), 4096));
    return bytes;
}

std::uint32_t Shown(const Bytes& headers, std::uintptr_t loadedBase, std::uintptr_t address)
{
    std::uint32_t shown = 0;
    EXPECT_TRUE(LinkedCodeAddress(headers.data(), headers.size(), loadedBase, address, shown));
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

TEST(LinkedCodeAddress, AnAddressOutsideTheImageOrHeadersOfNoImageAreRefused)
{
    const std::uintptr_t base = 0x00B70000;
    Bytes image = MadeHeaders(false, 0x400000, 0x30000);
    Bytes noMz = image;
    noMz[0] = 'X';
    Bytes noPe = image;
    noPe[0x81] = 'X';
    Bytes unknownMagic = image;
    Put(unknownMagic, 0x98, 0x107, 2);
    Bytes peBeyondTheBytes = image;
    Put(peBeyondTheBytes, 0x3C, 0xFFFFFFF0, 4);
    Bytes cut(image.begin(), image.begin() + 0xC0);
    const struct {
        const char* name;
        const Bytes& headers;
        std::uintptr_t address;
    } cases[] = {
        {"below the image", image, base - 1},
        {"just past the image", image, base + 0x30000},
        {"no MZ", noMz, base + 0x1000},
        {"no PE signature", noPe, base + 0x1000},
        {"neither PE32 nor PE32+", unknownMagic, base + 0x1000},
        {"PE header beyond the bytes", peBeyondTheBytes, base + 0x1000},
        {"headers cut short", cut, base + 0x1000},
    };
    for (const auto& c : cases) {
        std::uint32_t shown = 0;
        EXPECT_FALSE(LinkedCodeAddress(c.headers.data(), c.headers.size(), base, c.address, shown)) << c.name;
        EXPECT_EQ(shown, static_cast<std::uint32_t>(c.address)) << c.name;
    }
    std::uint32_t shown = 0;
    EXPECT_TRUE(LinkedCodeAddress(image.data(), image.size(), base, base + 0x2FFFF, shown));
    EXPECT_EQ(shown, 0x42FFFFu);
}

}  // namespace
