// Off-screen copy of the drawing area.
#include "platform/graphics/canvas.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

PixelRect Intersection(const PixelRect& a, const PixelRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

PixelRect Union(const PixelRect& a, const PixelRect& b)
{
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

bool Canvas::Allocate(int newWidth, int newHeight)
{
    Release();
    if (newWidth <= 0 || newHeight <= 0)
        return false;
    // On a 32-bit system the product could wrap to a small count that calloc grants.
    const unsigned long long count = static_cast<unsigned long long>(newWidth) * static_cast<unsigned long long>(newHeight);
    if (count > static_cast<unsigned long long>(PTRDIFF_MAX) / sizeof(std::uint32_t))
        return false;
    // calloc hands out fresh zero pages for large blocks without writing them.
    pixels = static_cast<std::uint32_t*>(
        std::calloc(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight), sizeof(std::uint32_t)));
    if (pixels == nullptr)
        return false;
    width = newWidth;
    height = newHeight;
    drawn = PixelRect();
    return true;
}

bool Canvas::Resize(int newWidth, int newHeight)
{
    if (newWidth == width && newHeight == height)
        return true;
    Canvas resized;
    if (!resized.Allocate(newWidth, newHeight))
        return false;
    // Only what was drawn can differ from black.
    const PixelRect kept = Intersection(drawn, resized.Bounds());
    for (int y = kept.top; y <= kept.bottom; ++y)
        std::memcpy(resized.pixels + static_cast<long>(y) * newWidth + kept.left,
                    pixels + static_cast<long>(y) * width + kept.left,
                    static_cast<size_t>(kept.Width()) * sizeof(std::uint32_t));
    std::swap(pixels, resized.pixels);
    std::swap(width, resized.width);
    std::swap(height, resized.height);
    drawn = kept;
    return true;
}

void Canvas::Release()
{
    std::free(pixels);
    pixels = nullptr;
    width = 0;
    height = 0;
    drawn = PixelRect();
}

void Canvas::FillRect(const PixelRect& rect, std::uint32_t rgb)
{
    for (int y = rect.top; y <= rect.bottom; ++y) {
        std::uint32_t* row = pixels + static_cast<long>(y) * width;
        if (rgb == 0)
            std::memset(row + rect.left, 0, static_cast<size_t>(rect.Width()) * sizeof(std::uint32_t));
        else
            std::fill(row + rect.left, row + rect.right + 1, rgb);
    }
}

PixelRect Canvas::ClearDrawn()
{
    PixelRect cleared = drawn;
    if (!cleared.Empty())
        FillRect(cleared, 0);
    drawn = PixelRect();
    return cleared;
}
