// Fixed-capacity text operations.
#include "platform/runtime/text.h"

Text::Text(const char* source)
{
    while (*source != '\0' && length < Capacity)
        characters[length++] = *source++;
}

char Text::At(int position) const
{
    if (position < 1 || position > length)
        return 0;
    return characters[position - 1];
}

void Text::Append(char character)
{
    if (length < Capacity)
        characters[length++] = character;
}

void Text::Append(const Text& other)
{
    for (int i = 0; i < other.length; ++i)
        Append(other.characters[i]);
}

void Text::InsertInFront(char character)
{
    // The last character falls off a full text, as with any join at the capacity.
    int kept = length < Capacity ? length : Capacity - 1;
    for (int i = kept; i > 0; --i)
        characters[i] = characters[i - 1];
    characters[0] = character;
    length = static_cast<std::uint8_t>(kept + 1);
}

bool Text::operator==(const Text& other) const
{
    if (length != other.length)
        return false;
    for (int i = 0; i < length; ++i)
        if (characters[i] != other.characters[i])
            return false;
    return true;
}

void Str(std::int32_t value, Text& text)
{
    char digits[12];
    int count = 0;
    // Work in the negative range so that the smallest value needs no special case.
    std::int32_t rest = value < 0 ? value : -value;
    do {
        digits[count++] = static_cast<char>('0' - rest % 10);
        rest /= 10;
    } while (rest != 0);
    text.Clear();
    if (value < 0)
        text.Append('-');
    while (count > 0)
        text.Append(digits[--count]);
}
