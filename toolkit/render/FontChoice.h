#pragma once

#include <string>

// What a piece of text is drawn in: a family, an absolute size in pixels and a weight.
// The interface's fonts are Liberation Sans at 10 pixels, plain and bold.
struct FontChoice {
    std::string family = "Liberation Sans";
    float size = 10; // pixels, not points
    bool bold = false;

    static FontChoice Plain() { return FontChoice{}; }
    static FontChoice Bold() { return FontChoice{"Liberation Sans", 10, true}; }

    bool operator==(const FontChoice&) const = default;
};
