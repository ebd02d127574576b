// The off-screen copy of the drawing area: one 0x00RRGGBB word per pixel.
// Everything drawn goes here first; the window driver shows and repaints from it.
#pragma once

#include <cstdint>

// A block of pixels, both corners included; empty when right < left or bottom < top.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;

    bool Empty() const { return right < left || bottom < top; }
    int Width() const { return Empty() ? 0 : right - left + 1; }
    int Height() const { return Empty() ? 0 : bottom - top + 1; }
};

PixelRect Intersection(const PixelRect& a, const PixelRect& b);
PixelRect Union(const PixelRect& a, const PixelRect& b);

class Canvas {
public:
    Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas() { Release(); }

    // All pixels start black. Pages never drawn on are never touched, so a
    // large screen costs memory only where the picture is.
    bool Allocate(int width, int height);
    // Another size, keeping the pixels of the part both sizes share; the rest
    // is black. False, with the canvas as it was, where there is no room.
    bool Resize(int width, int height);
    void Release();

    int Width() const { return width; }
    int Height() const { return height; }
    PixelRect Bounds() const { return {0, 0, width - 1, height - 1}; }
    const std::uint32_t* Pixels() const { return pixels; }
    std::uint32_t Pixel(int x, int y) const { return pixels[static_cast<long>(y) * width + x]; }

    // Callers clip; these do not.
    void SetPixel(int x, int y, std::uint32_t rgb) { pixels[static_cast<long>(y) * width + x] = rgb; }
    void FillRect(const PixelRect& rect, std::uint32_t rgb);

    // Everything outside the drawn area is black, so clearing costs what was
    // drawn since the last clear, not the size of the screen. Returns the
    // area that was cleared.
    void NoteDrawn(const PixelRect& rect) { drawn = Union(drawn, rect); }
    PixelRect ClearDrawn();
    PixelRect Drawn() const { return drawn; }

private:
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    PixelRect drawn;
};
