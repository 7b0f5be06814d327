/*
 * Draws with a Painter onto small in-memory canvases and compares the pixels that come out with
 * sets, blocks or reference pictures worked out by hand. The fixture tests start from a white
 * canvas and reduce it to the set of pixels no longer white, so one comparison catches both
 * missing and stray pixels. The Canvas tests cover resizing, pixel layout, snapshots and scale
 * limits without a painter. The scaled tests draw the same shapes at several scales and compare
 * the result with a blown-up picture, an ink box or a larger whole. Coordinates are inclusive
 * throughout: a rectangle from 0 to 9 is ten pixels wide.
 */
#include "toolkit/render/Painter.h"
#include "toolkit/render/Canvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace {

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};

using PixelSet = std::set<std::pair<int, int>>;

// A white canvas and the set of pixels that are no longer white after drawing.
class PainterTest : public ::testing::Test {
protected:
    // Valid pixels run from (0, 0) to (23, 19); tests that touch the last pixel or run off the
    // edge have these numbers written out, so a new size means changing them too.
    Canvas canvas{24, 20};
    void SetUp() override { canvas.Fill(kWhite); }

    // Any difference from white counts, so a faintly blended pixel is in the set just like a solid
    // one. The set holds places and not colours, which is why some tests also look at a single
    // pixel's colour.
    PixelSet Painted() const {
        PixelSet s;
        for (int y = 0; y < canvas.Height(); ++y)
            for (int x = 0; x < canvas.Width(); ++x)
                if (canvas.PixelAt(x, y) != kWhite)
                    s.insert({x, y});
        return s;
    }
    // All four bounds are inclusive. If r < l or b < t the loops never run and the set is empty,
    // which Ring relies on for thin boxes.
    static PixelSet Block(int l, int t, int r, int b) {
        PixelSet s;
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                s.insert({x, y});
        return s;
    }
    // Takes the block one pixel further in away from the full block. Ring(2, 3, 11, 12) is 100 -
    // 64 = 36 pixels; a box one or two pixels wide has an empty inside, so it stays whole.
    static PixelSet Ring(int l, int t, int r, int b) {
        PixelSet s = Block(l, t, r, b);
        for (auto p : Block(l + 1, t + 1, r - 1, b - 1))
            s.erase(p);
        return s;
    }
};

TEST_F(PainterTest, FillRectCoversRightAndBottomInclusive) {
    Painter p(canvas);
    p.FillRect(BRect(0, 0, 9, 9), kRed);
    EXPECT_EQ(Painted(), Block(0, 0, 9, 9));
    EXPECT_EQ(canvas.PixelAt(5, 5), kRed);
}

TEST_F(PainterTest, StrokeRectColoursOnlyTheOutermostRing) {
    Painter p(canvas);
    p.StrokeRect(BRect(2, 3, 11, 12), kRed);
    EXPECT_EQ(Painted(), Ring(2, 3, 11, 12));
}

// Equal left and right means one pixel wide, not empty; only right < left makes the rectangle
// invalid. Filling and stroking must agree on all four cases, since none of them has an inside.
TEST_F(PainterTest, DegenerateRectanglesAreLinesOrPoints) {
    struct Case {
        BRect rect;
        PixelSet expected;
    } cases[] = {
        {BRect(4, 4, 4, 4), Block(4, 4, 4, 4)},
        {BRect(1, 6, 8, 6), Block(1, 6, 8, 6)},
        {BRect(3, 1, 3, 9), Block(3, 1, 3, 9)},
        {BRect(5, 5, 4, 9), {}}, // invalid: nothing
    };
    for (const Case& c : cases) {
        for (bool stroke : {false, true}) {
            // The canvas is shared by all rounds of the loop, so without this the pixels of the
            // previous case would count as painted.
            canvas.Fill(kWhite);
            Painter p(canvas);
            if (stroke)
                p.StrokeRect(c.rect, kRed);
            else
                p.FillRect(c.rect, kRed);
            EXPECT_EQ(Painted(), c.expected)
                << (stroke ? "stroke " : "fill ") << c.rect.left << "," << c.rect.top << ","
                << c.rect.right << "," << c.rect.bottom;
        }
    }
}

TEST_F(PainterTest, TranslucentStrokeBlendsEveryPixelOnce) {
    Painter p(canvas);
    p.StrokeRect(BRect(0, 0, 5, 5), make_color(0, 0, 0, 128));
    // The corner belongs to two sides of the ring, so it would be darker than the rest if each
    // side were blended separately. Comparing with it exposes any pixel blended a different number
    // of times.
    rgb_color corner = canvas.PixelAt(0, 0);
    for (auto [x, y] : Ring(0, 0, 5, 5))
        EXPECT_EQ(canvas.PixelAt(x, y), corner) << x << "," << y;
    // Equal pixels could still all have been blended twice, so the value itself is bounded. Black
    // at alpha 128 over white leaves about 127; a second pass would leave about 63, below the
    // limit.
    EXPECT_GT(corner.red, 100);
    EXPECT_LT(corner.red, 150);
}

// The first two cases are the same line with its ends swapped and expect the same pixels. Equal
// ends give a single point, not nothing.
TEST_F(PainterTest, StrokeLineIncludesBothEnds) {
    struct Case {
        BPoint from, to;
        PixelSet expected;
    } cases[] = {
        {BPoint(0, 5), BPoint(9, 5), Block(0, 5, 9, 5)},
        {BPoint(9, 5), BPoint(0, 5), Block(0, 5, 9, 5)},
        {BPoint(7, 2), BPoint(7, 11), Block(7, 2, 7, 11)},
        {BPoint(3, 3), BPoint(3, 3), Block(3, 3, 3, 3)},
        {BPoint(0, 0), BPoint(4, 4), {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
    };
    for (const Case& c : cases) {
        canvas.Fill(kWhite);
        Painter p(canvas);
        p.StrokeLine(c.from, c.to, kRed);
        EXPECT_EQ(Painted(), c.expected)
            << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
    }
}

TEST_F(PainterTest, SlantedLineIsOnePixelPerColumnWithoutSmoothing) {
    Painter p(canvas);
    p.StrokeLine(BPoint(0, 0), BPoint(10, 4), kRed);
    PixelSet painted = Painted();
    // Eleven pixels in total, together with at least one found in each of the columns 0 to 10
    // below, leaves exactly one per column.
    ASSERT_EQ(painted.size(), 11u);
    int lastY = 0;
    for (int x = 0; x <= 10; ++x) {
        // Stays -1 for a column without a pixel, which then fails the check against lastY, as that
        // is never below 0.
        int found = -1;
        for (int y = 0; y <= 4; ++y)
            if (painted.count({x, y}))
                found = y;
        ASSERT_GE(found, lastY) << "column " << x;
        EXPECT_LE(found - lastY, 1) << "column " << x;
        lastY = found;
    }
    EXPECT_TRUE(painted.count({0, 0}) && painted.count({10, 4}));
}

TEST_F(PainterTest, OriginMovesAndClipLimitsDrawing) {
    Painter p(canvas);
    p.SetOrigin(BPoint(5, 4));
    p.ClipToRect(BRect(0, 0, 7, 5));
    p.FillRect(BRect(-3, -3, 20, 20), kRed);
    // The clip is given relative to the origin: 0..7 by 0..5 shifted by (5, 4) is 5..12 by 4..9 on
    // the canvas.
    EXPECT_EQ(Painted(), Block(5, 4, 12, 9));
    // Reported relative to the origin as well, so it reads back as it was set.
    EXPECT_EQ(p.ClipRect(), BRect(0, 0, 7, 5));
    // This rectangle shares just the pixel (7, 5) with the clip, which is enough; the next one
    // starts at 8, one column past its right edge.
    EXPECT_TRUE(p.IsVisible(BRect(7, 5, 9, 9)));
    EXPECT_FALSE(p.IsVisible(BRect(8, 0, 9, 9)));
}

TEST_F(PainterTest, NestedClipsOnlyNarrowAndPopRestores) {
    Painter p(canvas);
    p.SetHighColor(kRed);
    p.PushState();
    p.SetOrigin(BPoint(2, 2));
    p.ClipToRect(BRect(0, 0, 9, 9)); // canvas 2..11
    p.PushState();
    p.TranslateBy(BPoint(4, 4));          // origin 6,6
    // With the origin at (6, 6) this asks for canvas columns -4..26 and rows -4..7. Cut with the
    // outer clip 2..11, columns 2..11 and rows 2..7 remain.
    p.ClipToRect(BRect(-10, -10, 20, 1)); // cannot widen beyond 2..11; bottom 7
    p.SetHighColor(kBlue);
    p.FillRect(BRect(-100, -100, 100, 100));
    EXPECT_EQ(Painted(), Block(2, 2, 11, 7));
    p.PopState();
    EXPECT_EQ(p.HighColor(), kRed);
    EXPECT_EQ(p.Origin(), BPoint(2, 2));
    p.PopState();
    p.PopState(); // one pop too many is harmless
    // No colour is passed, so the high colour is used: red, set before the first PushState and so
    // still in force after the extra pop. The old clip ended at 11, so ink here also shows that
    // the full canvas is open again.
    p.FillRect(BRect(20, 15, 23, 19));
    EXPECT_EQ(canvas.PixelAt(23, 19), kRed);
    EXPECT_EQ(canvas.PixelAt(1, 1), kWhite);
}

TEST_F(PainterTest, InvalidClipHidesEverything) {
    Painter p(canvas);
    // A default rectangle is invalid, and clipping to it must mean "nothing is visible", not "no
    // clip".
    p.ClipToRect(BRect());
    EXPECT_FALSE(p.ClipRect().IsValid());
    p.FillRect(BRect(0, 0, 23, 19), kRed);
    p.StrokeLine(BPoint(0, 0), BPoint(9, 9), kRed);
    p.DrawString("Hi", BPoint(2, 12), FontChoice::Plain(), kRed);
    EXPECT_TRUE(Painted().empty());
}

TEST_F(PainterTest, EllipseStaysInsideItsRectangleAndIsSymmetric) {
    for (bool smooth : {false, true}) {
        canvas.Fill(kWhite);
        Painter p(canvas);
        p.SetSmoothing(smooth);
        p.FillEllipse(BRect(2, 2, 13, 13), kRed);
        PixelSet painted = Painted();
        ASSERT_FALSE(painted.empty());
        for (auto [x, y] : painted) {
            EXPECT_TRUE(x >= 2 && x <= 13 && y >= 2 && y <= 13) << x << "," << y;
            // The rectangle runs from 2 to 13 both ways, so the mirror image of x is 2 + 13 - x =
            // 15 - x, and the same for y.
            EXPECT_TRUE(painted.count({15 - x, y}) && painted.count({x, 15 - y}))
                << "asymmetric at " << x << "," << y;
        }
        // The middle must be solid red even with smoothing. The edge pixels below need only differ
        // from white, because smoothing may leave them partly covered.
        EXPECT_EQ(canvas.PixelAt(7, 7), kRed);
        EXPECT_NE(canvas.PixelAt(2, 7), kWhite) << "the ellipse reaches its left edge";
        EXPECT_NE(canvas.PixelAt(13, 7), kWhite) << "and its right edge";
        EXPECT_EQ(canvas.PixelAt(2, 2), kWhite) << "corners stay free";
    }
}

TEST_F(PainterTest, FilledPolygonIncludesItsVertices) {
    Painter p(canvas);
    const BPoint triangle[] = {BPoint(2, 8), BPoint(12, 8), BPoint(7, 3)};
    p.FillPolygon(triangle, 3, kRed);
    PixelSet painted = Painted();
    for (const BPoint& v : triangle)
        EXPECT_TRUE(painted.count({int(v.x), int(v.y)})) << v.x << "," << v.y;
    // The lambda is called on the spot to build the expected set: row 3 is x = 7 alone, row 8 is
    // 2..12, 36 pixels in all.
    EXPECT_EQ(painted, [&] {
        PixelSet s; // rows 3..8, widening by one pixel each side per row
        for (int y = 3; y <= 8; ++y)
            for (int x = 7 - (y - 3); x <= 7 + (y - 3); ++x)
                s.insert({x, y});
        return s;
    }());
}

TEST_F(PainterTest, ZeroSizedCanvasAcceptsEveryCall) {
    Canvas empty(0, 0);
    Painter p(empty);
    p.FillRect(BRect(0, 0, 9, 9), kRed);
    p.DrawString("x", BPoint(0, 10), FontChoice::Plain(), kRed);
    // There is no pixel for a clip to cover, so the painter starts out with an invalid one and the
    // calls above have nothing to draw on.
    EXPECT_FALSE(p.ClipRect().IsValid());
    EXPECT_EQ(empty.ByteSize(), 0u);
}

TEST(CanvasTest, ResizeKeepsSharedPixelsAndBlackensNewOnes) {
    Canvas c(4, 3);
    c.Fill(kRed);
    c.SetPixel(1, 2, kBlue);
    // Grows the width and shrinks the height in one call, so kept, new and dropped pixels are all
    // tested. Row 2 goes, and the blue pixel with it.
    c.Resize(6, 2);
    EXPECT_EQ(c.Width(), 6);
    EXPECT_EQ(c.Stride(), 24);
    EXPECT_EQ(c.PixelAt(3, 1), kRed);
    EXPECT_EQ(c.PixelAt(4, 0), make_color(0, 0, 0));
    c.Resize(6, 3);
    EXPECT_EQ(c.PixelAt(1, 2), make_color(0, 0, 0)) << "the cut-off row does not come back";
    // A negative side counts as 0, and a canvas with one empty side holds no bytes whatever the
    // other side is.
    c.Resize(-1, 5);
    EXPECT_EQ(c.Width(), 0);
    EXPECT_EQ(c.ByteSize(), 0u);
}

TEST(CanvasTest, PixelsAreNativeEndianXrgbAndSnapshotIsACopy) {
    Canvas c(2, 1);
    c.SetPixel(1, 0, make_color(0x12, 0x34, 0x56));
    uint32 v;
    // Pixels take four bytes, so pixel 1 starts at byte 4. Reading it as a whole uint32 gives the
    // same value on either byte order; the mask leaves the top byte unchecked.
    std::memcpy(&v, c.Data() + 4, 4);
    EXPECT_EQ(v & 0xffffffu, 0x123456u);
    auto snap = c.Snapshot();
    c.SetPixel(1, 0, kWhite);
    std::memcpy(&v, snap->data() + 4, 4);
    EXPECT_EQ(v & 0xffffffu, 0x123456u);
}

// At scale N every logical pixel is N × N canvas pixels. Shapes that are exact at scale 1
// (rectangles, axis-aligned and Bresenham lines, clips, origins, blending) must then be
// the scale-1 picture with each pixel blown up, nothing shifted by a device pixel.
void DrawExactShapes(Painter& p) {
    p.FillRect(BRect(1, 1, 6, 4), kRed);
    p.StrokeRect(BRect(8, 2, 15, 9), kBlue);
    // Lies just inside the blue ring, on white, so a pixel blended twice at a larger scale would
    // show up as a different grey.
    p.StrokeRect(BRect(9, 3, 14, 8), make_color(0, 0, 0, 128));
    p.StrokeLine(BPoint(0, 12), BPoint(10, 12), kBlue);
    p.StrokeLine(BPoint(2, 18), BPoint(12, 13), kRed);
    p.PushState();
    // Together with the clip this leaves logical pixels 16..20 by 10..15. The PopState afterwards
    // matters: under this clip the last rectangle would vanish.
    p.SetOrigin(BPoint(16, 10));
    p.ClipToRect(BRect(0, 0, 4, 5));
    p.FillRect(BRect(-3, -3, 30, 30), kBlue); // clipped to 5 × 6
    p.PopState();
    p.FillRect(BRect(22, 17, 40, 40), kRed); // runs off the bottom-right corner
}

Canvas Upscaled(const Canvas& small, int scale) {
    Canvas big;
    big.ResizeLogical(small.Width(), small.Height(), scale);
    // Integer division sends each scale × scale block to one source pixel: at scale 3, columns
    // 3..5 all read column 1. The small canvas must be at scale 1, as its pixel size is used as
    // the logical size.
    for (int y = 0; y < big.Height(); ++y)
        for (int x = 0; x < big.Width(); ++x)
            big.SetPixel(x, y, small.PixelAt(x / scale, y / scale));
    return big;
}

int CountDiffering(const Canvas& a, const Canvas& b) {
    int n = 0;
    // Walks the bounds of the first canvas only, so both must have the same size for the count to
    // mean anything.
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            n += a.PixelAt(x, y) != b.PixelAt(x, y);
    return n;
}

// The bounding box of the pixels that are not white, in canvas pixels.
BRect InkBox(const Canvas& c) {
    // Starts invalid and stays so if there is no ink; callers check IsValid() before using the
    // numbers.
    BRect box;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            if (c.PixelAt(x, y) != kWhite)
                box = box | BRect(float(x), float(y), float(x), float(y));
    return box;
}

TEST(ScaledPainterTest, ExactShapesAreTheScaleOnePixelsBlownUp) {
    Canvas one(24, 20);
    one.Fill(kWhite);
    {
        Painter p(one);
        DrawExactShapes(p);
    }
    for (int scale : {2, 3}) {
        Canvas big;
        big.ResizeLogical(24, 20, scale);
        big.Fill(kWhite);
        {
            Painter p(big);
            EXPECT_EQ(p.ClipRect(), BRect(0, 0, 23, 19)) << "the clip is logical";
            DrawExactShapes(p);
        }
        EXPECT_EQ(CountDiffering(big, Upscaled(one, scale)), 0) << "scale " << scale;
    }
}

TEST(ScaledPainterTest, TextStandsWhereItDoesAtScaleOneButIsRasterisedFiner) {
    const BPoint baseline(3, 14);
    Canvas one(60, 20);
    one.Fill(kWhite);
    {
        Painter p(one);
        p.DrawString("Hg 80", baseline, FontChoice::Plain(), make_color(0, 0, 0));
    }
    const BRect inkOne = InkBox(one);
    ASSERT_TRUE(inkOne.IsValid());
    for (int scale : {2, 3}) {
        Canvas big;
        big.ResizeLogical(60, 20, scale);
        big.Fill(kWhite);
        {
            Painter p(big);
            p.DrawString("Hg 80", baseline, FontChoice::Plain(), make_color(0, 0, 0));
        }
        BRect ink = InkBox(big);
        ASSERT_TRUE(ink.IsValid());
        // Glyphs rasterised at a larger size keep their places and outlines but not the
        // edges that hinting snapped at 10 pixels (the cap height moves by up to 1.4
        // pixels at 3x): within 1.5 logical pixels. Text laid out at the wrong size or
        // place is off by several.
        constexpr double kHinting = 1.5;
        EXPECT_NEAR(ink.left / scale, inkOne.left, kHinting) << scale;
        // Right and bottom are inclusive, so 1 is added to get the outer edge before dividing. At
        // scale 3, logical column 10 is pixels 30..32: 33 / 3 = 11 matches 10 + 1, while 32 / 3
        // would fall short.
        EXPECT_NEAR((ink.right + 1) / scale, inkOne.right + 1, kHinting) << scale;
        EXPECT_NEAR(ink.top / scale, inkOne.top, kHinting) << scale;
        EXPECT_NEAR((ink.bottom + 1) / scale, inkOne.bottom + 1, kHinting) << scale;
        // Blowing up the scale-1 text would give N × N blocks of one colour; sharp text
        // has edges inside them.
        int splitBlocks = 0;
        // Counts the blocks holding more than one colour. The index k runs over the block row by
        // row, leaving out its first pixel: at scale 3, k = 5 is offset (2, 1).
        for (int y = 0; y + scale <= big.Height(); y += scale)
            for (int x = 0; x + scale <= big.Width(); x += scale)
                for (int k = 1; k < scale * scale; ++k)
                    if (big.PixelAt(x + k % scale, y + k / scale) != big.PixelAt(x, y)) {
                        ++splitBlocks;
                        // One differing pixel settles the block, so it is counted once.
                        break;
                    }
        EXPECT_GT(splitBlocks, 20) << scale;
    }
}

TEST(CanvasTest, LogicalSizeTimesScaleIsThePixels) {
    struct Case {
        int width, height, scale;
        // The scale after limiting it to 1..8. The sizes are worked out from this one, not from
        // the scale asked for: 50 becomes 8, so 10 × 3 gives 80 × 24.
        int pixelsWide, pixelsHigh, scaleKept;
    } cases[] = {
        {788, 549, 1, 788, 549, 1}, {788, 549, 2, 1576, 1098, 2},
        {10, 3, 3, 30, 9, 3},       {10, 3, 0, 10, 3, 1}, // no scale below 1
        {-4, 3, 2, 0, 6, 2},                              // a negative side is 0
        {10, 3, 50, 80, 24, 8},                           // nor an absurd one
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.ResizeLogical(c.width, c.height, c.scale);
        EXPECT_EQ(canvas.Width(), c.pixelsWide) << c.width << "x" << c.height << "@" << c.scale;
        EXPECT_EQ(canvas.Height(), c.pixelsHigh) << c.width << "x" << c.height << "@" << c.scale;
        EXPECT_EQ(canvas.Scale(), c.scaleKept);
        EXPECT_EQ(canvas.Stride(), c.pixelsWide * 4);
        EXPECT_EQ(canvas.LogicalWidth(), c.pixelsWide / c.scaleKept);
    }
}

} // namespace

// A part of a picture drawn on its own, in the picture's coordinates, comes out pixel for
// pixel as that part of the whole: a display that keeps the picture puts such parts over
// it. At a whole scale the part may start anywhere; at a fractional one text depends on
// its column on the canvas, so parts start at the picture's left edge.
TEST(ScaledPainterTest, APartComesOutAsThatPartOfTheWhole) {
    // The whole and each part get exactly these calls, with no origin set for the part; its place
    // in the picture comes from the canvas alone. The first rectangle covers all 60 × 30 logical
    // pixels, so nothing compared later is left unpainted.
    auto drawMixed = [](Painter& p) {
        p.FillRect(BRect(0, 0, 59, 29), make_color(216, 216, 216));
        p.StrokeRect(BRect(2, 2, 40, 17), make_color(0, 0, 229));
        p.SetSmoothing(true);
        p.FillEllipse(BRect(42, 3, 55, 14), kRed);
        p.SetSmoothing(false);
        p.DrawString("He is 2 in 18", BPoint(4, 14), FontChoice::Plain(), make_color(0, 0, 0));
        p.DrawString("Noble Gases", BPoint(3, 27), FontChoice::Bold(), make_color(0, 0, 0));
    };
    for (int units : {120, 150, 180, 240, 360}) {
        const PixelScale scale = PixelScale::FromUnits(units);
        Canvas whole;
        whole.ResizeLogical(60, 30, scale);
        {
            Painter p(whole);
            drawMixed(p);
        }
        const std::vector<int> columns =
            scale.IsWhole() ? std::vector<int>{0, 1, 5, 13, 31, 50} : std::vector<int>{0};
        for (int x : columns) {
            for (int y : {0, 1, 3, 8, 11, 20}) {
                // Stops 5 columns and 2 rows short of the whole, so the part cuts through shapes
                // on the right and bottom too. Both must stay positive: on a 60 × 30 whole, the
                // largest offsets, 50 and 20, leave 5 × 8.
                const int width = whole.Width() - x - 5, height = whole.Height() - y - 2;
                // The canvas is handed a bare pointer without a length, so this must hold four
                // bytes for each pixel and outlive the part.
                std::vector<uint8> memory(size_t(width) * size_t(height) * 4);
                Canvas part = Canvas::Part(memory.data(), x, y, width, height, scale);
                {
                    Painter p(part);
                    drawMixed(p);
                }
                int differing = 0;
                // A part's pixels are counted from its own corner, so the offset is added only
                // when reading the whole.
                for (int py = 0; py < height; ++py)
                    for (int px = 0; px < width; ++px)
                        differing += part.PixelAt(px, py) != whole.PixelAt(x + px, y + py);
                EXPECT_EQ(differing, 0) << "scale " << scale.Value() << " at " << x << "," << y;
            }
        }
    }
}
