#pragma once

#include "toolkit/support/BRect.h"
#include "toolkit/support/SupportDefs.h"

#include <vector>

// Private to the window layer. The part of a window that needs drawing, in window
// coordinates and whole pixels, as a short list of rectangles that do not overlap: two
// that meet are merged where their union adds little, else the newer is cut around the
// older, and past a limit the two whose union adds least become one.
class DirtyRegion {
public:
    // Adds `area`, clipped to `bounds`; false when nothing of it was left to add.
    bool Include(BRect area, BRect bounds);
    bool IsEmpty() const { return fRects.empty(); }
    const std::vector<BRect>& Rects() const { return fRects; }
    // Hands the rectangles over and leaves the region empty.
    std::vector<BRect> Take();

    // The parts of `rects` that lie in `area`, appended to `parts`.
    static void Intersect(const std::vector<BRect>& rects, BRect area, std::vector<BRect>* parts);
    static BRect Bounding(const std::vector<BRect>& rects);
    // Pixels covered; the rectangles do not overlap.
    static int64 Area(const std::vector<BRect>& rects);

private:
    bool MeetsOthers(const BRect& rect, const BRect& except) const;
    void MergeClosestPair();

    std::vector<BRect> fRects;
};
