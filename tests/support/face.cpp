// Clock face reader for tests; independent of the clock's own code.
#include "support/face.h"

#include <cstdint>
#include <ostream>

#include "platform/graphics/font8x8.h"

namespace {

constexpr std::uint32_t SquareRgb = 0xFCFCFC;
constexpr std::uint32_t GlyphRgb = 0xFFFFFF;
constexpr int RowTops[3] = {20, 50, 80};

int Left(int column) { return 25 * column + 10; }

bool GlyphMatches(const Canvas& canvas, int cellX, int cellY, int glyph)
{
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column) {
            bool set = Font8x8[glyph][row] & (0x80 >> column);
            if (canvas.Pixel(cellX + column, cellY + row) != (set ? GlyphRgb : 0))
                return false;
        }
    return true;
}

char ReadCell(const Canvas& canvas, int cellX, int cellY)
{
    for (int glyph = 32; glyph < 127; ++glyph)
        if (GlyphMatches(canvas, cellX, cellY, glyph))
            return static_cast<char>(glyph);
    return '?';
}

std::string ReadRow(const Canvas& canvas, int top)
{
    std::string row;
    for (int column = 1; column <= 6; ++column)
        row += ReadSquare(canvas, column, top);
    return row;
}

bool InFace(int x, int y)
{
    if (y >= 10 && y <= 17 && x >= 10 && x <= 73)
        return true;
    for (int top : RowTops)
        if (y >= top && y <= top + 20)
            for (int column = 1; column <= 6; ++column)
                if (x >= Left(column) && x <= Left(column) + 20)
                    return true;
    return false;
}

std::string Binary(int value, int digits)
{
    std::string text;
    for (int bit = digits - 1; bit >= 0; --bit)
        text += (value >> bit) & 1 ? '1' : '0';
    return text;
}

}  // namespace

char ReadSquare(const Canvas& canvas, int column, int top)
{
    int filled = 0, black = 0, borderLit = 0, innerBlack = 0;
    for (int y = top; y <= top + 20; ++y)
        for (int x = Left(column); x <= Left(column) + 20; ++x) {
            std::uint32_t pixel = canvas.Pixel(x, y);
            bool border = y == top || y == top + 20 || x == Left(column) || x == Left(column) + 20;
            filled += pixel == SquareRgb;
            black += pixel == 0;
            borderLit += border && pixel == SquareRgb;
            innerBlack += !border && pixel == 0;
        }
    if (filled == 441)
        return '1';
    if (black == 441)
        return ' ';
    if (borderLit == 80 && innerBlack == 361)
        return '0';
    return '?';
}

Face ReadFace(const Canvas& canvas)
{
    Face face;
    for (int i = 0; i < 8; ++i)
        face.text += ReadCell(canvas, 10 + 8 * i, 10);
    face.hour = ReadRow(canvas, 20);
    face.minute = ReadRow(canvas, 50);
    face.second = ReadRow(canvas, 80);
    face.restBlack = true;
    for (int y = 0; y < canvas.Height() && face.restBlack; ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            if (!InFace(x, y) && canvas.Pixel(x, y) != 0) {
                face.restBlack = false;
                break;
            }
    return face;
}

Face ExpectedFace(int hour, int minute, int second)
{
    char text[9];
    text[0] = static_cast<char>('0' + hour / 10);
    text[1] = static_cast<char>('0' + hour % 10);
    text[2] = ':';
    text[3] = static_cast<char>('0' + minute / 10);
    text[4] = static_cast<char>('0' + minute % 10);
    text[5] = ':';
    text[6] = static_cast<char>('0' + second / 10);
    text[7] = static_cast<char>('0' + second % 10);
    text[8] = '\0';
    return {text, " " + Binary(hour, 5), Binary(minute, 6), Binary(second, 6), true};
}

bool operator==(const Face& a, const Face& b)
{
    return a.text == b.text && a.hour == b.hour && a.minute == b.minute && a.second == b.second &&
           a.restBlack == b.restBlack;
}

std::ostream& operator<<(std::ostream& out, const Face& face)
{
    return out << "text '" << face.text << "' hour '" << face.hour << "' minute '" << face.minute << "' second '"
               << face.second << "'" << (face.restBlack ? "" : " with stray pixels");
}
