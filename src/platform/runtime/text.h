// A length-counted text of single-byte characters with room for 255 of them,
// kept inline so that building and joining texts never allocates.
#pragma once

#include <cstdint>

class Text {
public:
    static constexpr int Capacity = 255;

    Text() = default;
    Text(const char* characters);  // NOLINT: a literal is a text

    int Length() const { return length; }
    const char* Characters() const { return characters; }

    // Character at a position counted from 1; 0 for a position outside the text.
    char At(int position) const;

    void Clear() { length = 0; }
    // Joining stops silently at the capacity.
    void Append(char character);
    void Append(const Text& other);
    void InsertInFront(char character);

    bool operator==(const Text& other) const;
    bool operator!=(const Text& other) const { return !(*this == other); }

private:
    std::uint8_t length = 0;
    char characters[Capacity] = {};
};

// The decimal text of a number, without leading zeros or a sign for positive values.
void Str(std::int32_t value, Text& text);
