// The X11 desktop's scale from its resources and the environment.
#include "platform/graphics/x11/x11_scale.h"

#include <cstdlib>
#include <cstring>

#include "platform/graphics/window_geometry.h"

namespace {

bool Blank(char c)
{
    return c == ' ' || c == '\t';
}

// A positive decimal number, digits with an optional fraction, filling
// [text, end) but for blanks after it.
bool ReadNumber(const char* text, const char* end, double& value)
{
    double number = 0;
    bool digits = false;
    for (; text < end && *text >= '0' && *text <= '9'; ++text, digits = true)
        number = number * 10 + (*text - '0');
    if (text < end && *text == '.') {
        double place = 0.1;
        for (++text; text < end && *text >= '0' && *text <= '9'; ++text, digits = true, place /= 10)
            number += (*text - '0') * place;
    }
    while (text < end && Blank(*text))
        ++text;
    if (!digits || text != end || !(number > 0))
        return false;
    value = number;
    return true;
}

}  // namespace

bool ReadXftDpi(const char* resources, std::size_t length, double& dotsPerInch)
{
    static const char Name[] = "Xft.dpi";
    const std::size_t nameLength = sizeof Name - 1;
    bool found = false;
    const char* end = resources + length;
    for (const char* line = resources; line < end;) {
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        if (lineEnd == nullptr)
            lineEnd = end;
        const char* at = line;
        while (at < lineEnd && Blank(*at))
            ++at;
        if (static_cast<std::size_t>(lineEnd - at) > nameLength && std::memcmp(at, Name, nameLength) == 0) {
            at += nameLength;
            while (at < lineEnd && Blank(*at))
                ++at;
            if (at < lineEnd && *at == ':') {
                ++at;
                while (at < lineEnd && Blank(*at))
                    ++at;
                // A later line of the same name wins, as when the resources are loaded.
                double value = 0;
                if (ReadNumber(at, lineEnd, value)) {
                    dotsPerInch = value;
                    found = true;
                }
            }
        }
        line = lineEnd + 1;
    }
    return found;
}

double X11DesktopScale(const char* resources, std::size_t length, const char* gdkScale)
{
    if (gdkScale != nullptr) {
        // strtol rather than atol: the same digits, and no overflow on a long run of them.
        const long scale = std::strtol(gdkScale, nullptr, 10);
        return scale > 0 ? static_cast<double>(scale) : 1.0;
    }
    double dotsPerInch = 0;
    if (resources != nullptr && ReadXftDpi(resources, length, dotsPerInch))
        return dotsPerInch / StandardDotsPerInch;
    return 1;
}
