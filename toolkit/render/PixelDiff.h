#pragma once

#include "toolkit/render/Canvas.h"

// Compares two images pixel by pixel, for golden screenshot tests.
class PixelDiff {
public:
    struct Result {
        bool sameSize = false;
        int differing = 0; // pixels with a channel further apart than the tolerance
        int maxDelta = 0;  // the largest channel difference seen
        int total = 0;     // pixels compared

        // True when the sizes agree and at most `allowed` pixels differ.
        bool Matches(int allowed = 0) const { return sameSize && differing <= allowed; }
    };

    static Result Compare(const Canvas& a, const Canvas& b, int tolerance);
    // An image of the differences, for looking at a failed comparison: the actual image
    // darkened where the two agree, red where they differ, magenta where only one of
    // them has pixels. Sized as the larger image.
    static Canvas Visualize(const Canvas& expected, const Canvas& actual, int tolerance);
};
