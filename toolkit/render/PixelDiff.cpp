/*
 * Measures how far two canvases differ and can draw the differences as a picture. Both jobs reduce
 * a pixel pair to one number, its largest channel difference, and hold that against the tolerance.
 * Unequal sizes end a comparison at once but can still be drawn.
 */
#include "toolkit/render/PixelDiff.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Alpha takes no part. (10, 200, 30) against (13, 195, 30) gives max(3, 5, 0) = 5.
int Delta(rgb_color a, rgb_color b) {
    return std::max({std::abs(int(a.red) - int(b.red)), std::abs(int(a.green) - int(b.green)),
                     std::abs(int(a.blue) - int(b.blue))});
}

} // namespace

PixelDiff::Result PixelDiff::Compare(const Canvas& a, const Canvas& b, int tolerance) {
    Result r;
    r.sameSize = a.Width() == b.Width() && a.Height() == b.Height();
    // The counts stay 0 here, so differing == 0 alone does not prove a match.
    if (!r.sameSize)
        return r;
    r.total = a.Width() * a.Height();
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            int d = Delta(a.PixelAt(x, y), b.PixelAt(x, y));
            r.maxDelta = std::max(r.maxDelta, d);
            // A difference equal to the tolerance still passes; maxDelta records it either way.
            if (d > tolerance)
                ++r.differing;
        }
    }
    return r;
}

Canvas PixelDiff::Visualize(const Canvas& expected, const Canvas& actual, int tolerance) {
    Canvas out(std::max(expected.Width(), actual.Width()),
               std::max(expected.Height(), actual.Height()));
    out.Fill(make_color(0, 0, 0));
    for (int y = 0; y < out.Height(); ++y) {
        for (int x = 0; x < out.Width(); ++x) {
            bool inBoth = x < expected.Width() && y < expected.Height() && x < actual.Width() &&
                          y < actual.Height();
            // PixelAt is asked only for positions inside both images.
            if (!inBoth) {
                out.SetPixel(x, y, make_color(255, 0, 255));
                continue;
            }
            rgb_color a = actual.PixelAt(x, y);
            if (Delta(expected.PixelAt(x, y), a) > tolerance)
                out.SetPixel(x, y, make_color(255, uint8(a.green / 2), uint8(a.blue / 2)));
            else
                out.SetPixel(x, y,
                             make_color(uint8(a.red / 4), uint8(a.green / 4), uint8(a.blue / 4)));
        }
    }
    return out;
}
