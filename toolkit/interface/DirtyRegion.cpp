/*
 * Keeps the parts of a window that need drawing as whole-pixel rectangles, merging neighbours as
 * they come in. Include does that work and alone adds to the list. Take empties it with a swap, so
 * nothing is copied, and the static helpers work on whatever list they are given.
 */
#include "toolkit/interface/DirtyRegion.h"

#include <cmath>

namespace {

// Beyond this many separate rectangles they are merged into one.
constexpr size_t kMaxRects = 16;

BRect SnapOutward(BRect rect) {
    return BRect(std::floor(rect.left), std::floor(rect.top), std::ceil(rect.right),
                 std::ceil(rect.bottom));
}

// Whether two whole-pixel rectangles overlap or touch, so that their union covers
// little that neither does.
bool Adjoins(const BRect& a, const BRect& b) {
    // Edges are inclusive, so pixels 0 to 9 and 10 to 19 are neighbours: 10 <= 9 + 1. Corners that
    // meet diagonally count too.
    return a.left <= b.right + 1 && b.left <= a.right + 1 && a.top <= b.bottom + 1 &&
           b.top <= a.bottom + 1;
}

} // namespace

bool DirtyRegion::Include(BRect area, BRect bounds) {
    BRect rect = SnapOutward(area) & bounds;
    if (!rect.IsValid())
        return false;
    for (;;) {
        bool merged = false;
        for (auto it = fRects.begin(); it != fRects.end(); ++it) {
            if (it->Contains(rect))
                return false;
            if (Adjoins(*it, rect)) {
                // The grown rectangle may reach ones already passed over, so the search starts
                // again. Each merge removes an entry, so it ends.
                rect = rect | *it;
                fRects.erase(it);
                merged = true;
                break;
            }
        }
        if (!merged)
            break;
    }
    fRects.push_back(rect);
    if (fRects.size() > kMaxRects)
        fRects.assign(1, Bounding(fRects));
    return true;
}

std::vector<BRect> DirtyRegion::Take() {
    std::vector<BRect> rects;
    rects.swap(fRects);
    return rects;
}

void DirtyRegion::Intersect(const std::vector<BRect>& rects, BRect area,
                            std::vector<BRect>* parts) {
    if (!area.IsValid())
        return;
    for (const BRect& rect : rects) {
        const BRect part = rect & area;
        if (part.IsValid())
            parts->push_back(part);
    }
}

BRect DirtyRegion::Bounding(const std::vector<BRect>& rects) {
    BRect all;
    for (const BRect& rect : rects)
        all = all | rect;
    return all;
}

int64 DirtyRegion::Area(const std::vector<BRect>& rects) {
    int64 pixels = 0;
    for (const BRect& r : rects) {
        // Edges at 0 and 9 give a width of 9 but cover 10 pixels, hence the + 1.
        if (r.IsValid())
            pixels += int64(r.Width() + 1) * int64(r.Height() + 1);
    }
    return pixels;
}
