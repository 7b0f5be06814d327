// The part of a window that needs drawing: the rectangles cover every pixel added and
// never overlap, merge where their union adds little, and stay few.

#include "toolkit/interface/DirtyRegion.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

const BRect kBounds(0, 0, 799, 599);

using Pixel = std::pair<int, int>;

std::set<Pixel> PixelsOf(const std::vector<BRect>& rects) {
    std::set<Pixel> pixels;
    for (const BRect& r : rects) {
        for (int y = int(r.top); y <= int(r.bottom); ++y) {
            for (int x = int(r.left); x <= int(r.right); ++x)
                pixels.insert({x, y});
        }
    }
    return pixels;
}

TEST(DirtyRegionTest, CoversWhatWasAddedWithoutOverlapAndLittleMore) {
    const struct Case {
        const char* name;
        std::vector<BRect> added;
        size_t rects;    // how many the region keeps
        int64 mostExtra; // pixels covered beyond those added, at most
    } cases[] = {
        {"lines of a paragraph of unlike widths stay apart",
         {BRect(10, 10, 395, 24), BRect(10, 25, 395, 39), BRect(10, 40, 80, 54)},
         2,
         0},
        {"lines of one width become one", {BRect(10, 10, 395, 24), BRect(10, 25, 395, 39)}, 1, 0},
        {"a rectangle inside another adds nothing",
         {BRect(0, 0, 99, 99), BRect(10, 10, 20, 20)},
         1,
         0},
        {"overlapping unlike rectangles are cut apart",
         {BRect(0, 0, 99, 9), BRect(40, 0, 49, 99)},
         2,
         0},
        {"near neighbours merge", {BRect(0, 0, 99, 9), BRect(0, 10, 95, 19)}, 1, 40},
        {"far apart rectangles stay apart", {BRect(0, 0, 9, 9), BRect(500, 500, 509, 509)}, 2, 0},
    };
    for (const Case& c : cases) {
        DirtyRegion region;
        for (const BRect& r : c.added)
            region.Include(r, kBounds);
        const std::vector<BRect>& rects = region.Rects();
        const std::set<Pixel> added = PixelsOf(c.added);
        const std::set<Pixel> covered = PixelsOf(rects);
        EXPECT_EQ(rects.size(), c.rects) << c.name;
        EXPECT_EQ(DirtyRegion::Area(rects), int64(covered.size())) << c.name << ": overlap";
        for (const Pixel& p : added)
            ASSERT_TRUE(covered.count(p)) << c.name << ": lost " << p.first << "," << p.second;
        EXPECT_LE(int64(covered.size() - added.size()), c.mostExtra) << c.name;
    }
}

// Many small changes far apart are merged pairwise, nearest first, not into one box
// around them all.
TEST(DirtyRegionTest, ManyRectanglesMergeThoseClosestTogether) {
    DirtyRegion region;
    std::vector<BRect> added;
    for (int i = 0; i < 20; ++i) {
        // Pairs of squares 2 apart, the pairs 37 apart.
        const float x = float((i / 2) * 50 + (i % 2) * 12);
        added.push_back(BRect(x, 100, x + 9, 109));
        EXPECT_TRUE(region.Include(added.back(), kBounds));
    }
    EXPECT_FALSE(region.Include(BRect(1, 101, 5, 105), kBounds)) << "already covered";
    const std::vector<BRect>& rects = region.Rects();
    EXPECT_LE(rects.size(), 16u);
    EXPECT_GE(rects.size(), 10u);
    const std::set<Pixel> covered = PixelsOf(rects);
    EXPECT_EQ(DirtyRegion::Area(rects), int64(covered.size()));
    for (const Pixel& p : PixelsOf(added))
        ASSERT_TRUE(covered.count(p));
    // Each merge took a pair's 2-pixel gap, never a 37-pixel one.
    EXPECT_LE(covered.size(), 20u * 100u + 10u * 20u);
}

} // namespace
