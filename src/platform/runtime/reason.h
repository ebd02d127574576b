// Why something failed, as the user is told it: a text of any length, so that
// a reason naming a long display, path or socket is said whole. The clock's
// own texts stay Text, of 255 characters; only failures, which are rare and
// said once, take memory for their words.
#pragma once

#include <string>

#include "platform/runtime/text.h"

class Reason {
public:
    Reason() = default;
    Reason(const char* characters) : words(characters) {}  // NOLINT: a literal is a reason
    Reason(const Text& text) : words(text.Characters(), static_cast<std::size_t>(text.Length())) {}  // NOLINT

    int Length() const { return static_cast<int>(words.size()); }
    const char* Characters() const { return words.c_str(); }

    void Clear() { words.clear(); }
    void Append(char character) { words.push_back(character); }
    void Append(const char* characters) { words.append(characters); }
    void Append(const Reason& other) { words.append(other.words); }

    bool operator==(const Reason& other) const { return words == other.words; }

private:
    std::string words;
};
