/*
 * Ranks window kinds for stacking and cuts UTF-8 text into characters.
 */
#include "toolkit/display/DisplayShared.h"

#include <algorithm>

namespace display_shared {

int StackingLayer(DisplayWindowKind kind) {
    switch (kind) {
    case DisplayWindowKind::Titled:
        return 0;
    case DisplayWindowKind::Modal:
        return 1;
    case DisplayWindowKind::Floating:
        return 2;
    }
    return 0;
}

std::vector<std::string> SplitCharacters(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes.
        size_t n = c < 0x80           ? 1
                   : (c >> 5) == 0x6  ? 2
                   : (c >> 4) == 0xe  ? 3
                   : (c >> 3) == 0x1e ? 4
                                      : 1;
        // A sequence cut short by the end of the text yields just the bytes left.
        n = std::min(n, text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

} // namespace display_shared
