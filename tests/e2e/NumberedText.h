#pragma once

#include <cstddef>
#include <string>

// Large texts for the clipboard tests, and what tells two of them apart.
class NumberedText {
public:
    // A one-line text of `size` bytes in which every word is numbered, so that a piece
    // lost, doubled or taken out of order shows as a difference; multi-byte UTF-8
    // included, and cut on a character boundary.
    static std::string Make(size_t size);

    // Where two texts first differ ("equal" when they do not), for a message that does
    // not print megabytes.
    static std::string FirstDifference(const std::string& expected, const std::string& actual);
};
