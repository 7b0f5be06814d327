#include "toolkit/interface/DirtyRegion.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond this many separate rectangles the two whose union adds the least are merged.
// Each rectangle costs a native display a request of its own, so the list stays short.
constexpr size_t kMaxRects = 16;
// Two rectangles that meet are merged when their union covers at most this much more
// than they do together; else they are kept apart.
constexpr double kMergeSlack = 1.25;

BRect SnapOutward(BRect rect) {
    return BRect(std::floor(rect.left), std::floor(rect.top), std::ceil(rect.right),
                 std::ceil(rect.bottom));
}

int64 PixelsOf(const BRect& r) {
    return r.IsValid() ? int64(r.Width() + 1) * int64(r.Height() + 1) : 0;
}

// Whether two whole-pixel rectangles overlap or touch.
bool Adjoins(const BRect& a, const BRect& b) {
    // Edges are inclusive, so pixels 0 to 9 and 10 to 19 are neighbours: 10 <= 9 + 1. Corners that
    // meet diagonally count too.
    return a.left <= b.right + 1 && b.left <= a.right + 1 && a.top <= b.bottom + 1 &&
           b.top <= a.bottom + 1;
}

// The pixels the union of a and b covers that neither does.
int64 UnionWaste(const BRect& a, const BRect& b) {
    return PixelsOf(a | b) - PixelsOf(a) - PixelsOf(b) + PixelsOf(a & b);
}

// Whether merging a and b covers little that neither does.
bool CheapToMerge(const BRect& a, const BRect& b) {
    const int64 covered = PixelsOf(a) + PixelsOf(b) - PixelsOf(a & b);
    return Adjoins(a, b) && double(PixelsOf(a | b)) <= kMergeSlack * double(covered);
}

// The parts of whole-pixel `rect` outside `hole`, which it overlaps: up to four bands.
void Subtract(const BRect& rect, const BRect& hole, std::vector<BRect>* parts) {
    if (rect.top < hole.top)
        parts->push_back(BRect(rect.left, rect.top, rect.right, hole.top - 1));
    if (rect.bottom > hole.bottom)
        parts->push_back(BRect(rect.left, hole.bottom + 1, rect.right, rect.bottom));
    const float top = std::max(rect.top, hole.top);
    const float bottom = std::min(rect.bottom, hole.bottom);
    if (rect.left < hole.left)
        parts->push_back(BRect(rect.left, top, hole.left - 1, bottom));
    if (rect.right > hole.right)
        parts->push_back(BRect(hole.right + 1, top, rect.right, bottom));
}

} // namespace

// Whether `rect` overlaps a rectangle of the region other than `except`; a merge that
// would is not made, so that pieces cut around a rectangle never grow back into it.
bool DirtyRegion::MeetsOthers(const BRect& rect, const BRect& except) const {
    return std::any_of(fRects.begin(), fRects.end(), [&](const BRect& other) {
        return other != except && other.Intersects(rect);
    });
}

bool DirtyRegion::Include(BRect area, BRect bounds) {
    BRect rect = SnapOutward(area) & bounds;
    if (!rect.IsValid())
        return false;
    const int64 before = Area(fRects);
    std::vector<BRect> pending{rect};
    while (!pending.empty()) {
        BRect next = pending.back();
        pending.pop_back();
        bool placed = true;
        for (auto it = fRects.begin(); it != fRects.end(); ++it) {
            if (it->Contains(next)) {
                placed = false;
                break;
            }
            if (CheapToMerge(*it, next) && !MeetsOthers(next | *it, *it)) {
                // The merged rectangle may now touch others: it is placed again.
                pending.push_back(next | *it);
                fRects.erase(it);
                placed = false;
                break;
            }
            if (next.Intersects(*it)) {
                Subtract(next, *it, &pending);
                placed = false;
                break;
            }
        }
        if (placed)
            fRects.push_back(next);
    }
    while (fRects.size() > kMaxRects)
        MergeClosestPair();
    return Area(fRects) > before;
}

void DirtyRegion::MergeClosestPair() {
    size_t first = 0, second = 1;
    int64 least = -1;
    for (size_t i = 0; i < fRects.size(); ++i) {
        for (size_t j = i + 1; j < fRects.size(); ++j) {
            const int64 waste = UnionWaste(fRects[i], fRects[j]);
            if (least < 0 || waste < least) {
                least = waste;
                first = i;
                second = j;
            }
        }
    }
    const BRect merged = fRects[first] | fRects[second];
    fRects.erase(fRects.begin() + long(second));
    fRects.erase(fRects.begin() + long(first));
    // The union may overlap others; those it meets are taken into it.
    std::vector<BRect> rest;
    rest.swap(fRects);
    BRect all = merged;
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = rest.begin(); it != rest.end();) {
            if (it->Intersects(all)) {
                all = all | *it;
                it = rest.erase(it);
                grew = true;
            } else {
                ++it;
            }
        }
    }
    rest.push_back(all);
    fRects.swap(rest);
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
