/*
 * Fills a buffer with numbered words up to an exact byte count, and reduces a comparison of two
 * such texts to one line.
 */
#include "tests/e2e/NumberedText.h"

#include <algorithm>

std::string NumberedText::Make(size_t size) {
    std::string text;
    text.reserve(size + 64);
    for (size_t word = 0; text.size() < size; word++)
        text += std::to_string(word) + "·мир ";
    text.resize(size);
    // Continuation bytes, then the lead byte they belonged to.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xc0) == 0x80)
        text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xc0)
        text.pop_back();
    // Restores the exact size: for 3 the cut leaves "0·", both bytes of the dot go, and the result
    // is "0..".
    text.resize(size, '.');
    return text;
}

std::string NumberedText::FirstDifference(const std::string& expected, const std::string& actual) {
    // Stops at the shorter end, so a truncated text differs at its own length.
    const auto [e, a] =
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (e == expected.end() && a == actual.end())
        return "equal";
    return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size()) +
           ", first difference at byte " + std::to_string(e - expected.begin());
}
