// Reads the clock face back from the canvas, pixel by pixel.
#pragma once

#include <string>

#include "platform/graphics/canvas.h"

// What one column of a row shows: '1' a filled square, '0' an outline with a
// black inside, ' ' nothing at all, '?' anything else.
char ReadSquare(const Canvas& canvas, int column, int top);

struct Face {
    std::string text;    // the eight text cells; '?' for a cell that is no glyph
    std::string hour;    // columns 1 to 6 of each row
    std::string minute;
    std::string second;
    bool restBlack = false;  // nothing outside the text cells and squares
};

Face ReadFace(const Canvas& canvas);

// The face a correct clock shows at this time.
Face ExpectedFace(int hour, int minute, int second);

bool operator==(const Face& a, const Face& b);
std::ostream& operator<<(std::ostream& out, const Face& face);
