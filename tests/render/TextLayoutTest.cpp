/*
 * Checks how a text layout splits text into lines, maps byte offsets to points and back, wraps,
 * aligns, selects and draws. Expected positions come mostly from Width(), which measures with the
 * plain font, and from the fixed line height of 13. Stops() walks the caret positions and
 * ExpectRoundTrip() uses that walk to compare both directions of the mapping, so several cases end
 * with it. The drawing cases share a fixture and read pixels back from a canvas.
 */
#include "toolkit/text/TextLayout.h"
#include "toolkit/render/Canvas.h"
#include "toolkit/render/FontMetrics.h"
#include "toolkit/render/LookTable.h"
#include "toolkit/render/Painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};

float Width(const std::string& s) {
    return FontMetrics::StringWidth(FontChoice::Plain(), s);
}

// Every caret offset, found by stepping with NextOffset from the start.
std::vector<int32> Stops(const TextLayout& layout) {
    std::vector<int32> stops{0};
    for (int32 o = 0; o < int32(layout.Text().size());) {
        int32 next = layout.NextOffset(o);
        EXPECT_GT(next, o);
        // EXPECT_GT records a failure but does not stop the test, so a step that fails to advance
        // must leave the loop here or it could run forever.
        if (next <= o)
            break;
        stops.push_back(next);
        o = next;
    }
    return stops;
}

// Turns each caret offset into a point and back. Half the line height is added to y so that the
// hit falls inside the line, not on the border with its neighbour.
void ExpectRoundTrip(const TextLayout& layout) {
    for (int32 o : Stops(layout)) {
        float h = 0;
        BPoint p = layout.PointAt(o, &h);
        EXPECT_EQ(layout.OffsetAt(BPoint(p.x, p.y + h / 2)), o) << "offset " << o;
        // Stepping forward and then back must return to the same offset. At the end of the text
        // NextOffset() stays put, so there the result is the position before the end.
        EXPECT_EQ(layout.PreviousOffset(layout.NextOffset(o)),
                  o == int32(layout.Text().size()) ? layout.PreviousOffset(o) : o);
    }
}

TEST(TextLayoutTest, LinesEndAtLineFeedsWithTheirRangesAndTops) {
    TextLayout layout;
    layout.SetText("one\ntwo three\n");
    ASSERT_EQ(layout.CountLines(), 3);
    struct Expected {
        // An end excludes the line feed: "one" is 0 to 3 and the feed at 3 is skipped, so the next
        // line starts at 4. The final feed opens an empty third line at 14.
        int32 start, end;
        float top;
    } expected[] = {{0, 3, 0}, {4, 13, 13}, {14, 14, 26}};
    for (int32 i = 0; i < 3; ++i) {
        TextLayout::Line line = layout.LineAt(i);
        EXPECT_EQ(line.start, expected[i].start) << i;
        EXPECT_EQ(line.end, expected[i].end) << i;
        EXPECT_EQ(line.top, expected[i].top) << i;
        EXPECT_EQ(line.height, 13) << i;
        EXPECT_EQ(line.baseline, 10) << i;
    }
    EXPECT_EQ(layout.Height(), 39);
    EXPECT_EQ(layout.Width(), Width("two three"));
    EXPECT_EQ(layout.LineForOffset(3), 0);
    EXPECT_EQ(layout.LineForOffset(4), 1);
    EXPECT_EQ(layout.LineForOffset(14), 2);
    // A line owns its top edge but not its bottom one, so 12.9 is in the first line and 13 in the
    // second. Values outside the text clamp to the first or last line.
    EXPECT_EQ(layout.LineForY(-5), 0);
    EXPECT_EQ(layout.LineForY(12.9f), 0);
    EXPECT_EQ(layout.LineForY(13), 1);
    EXPECT_EQ(layout.LineForY(500), 2);
}

TEST(TextLayoutTest, EmptyTextHasOneLineAndACaret) {
    TextLayout layout;
    EXPECT_EQ(layout.CountLines(), 1);
    EXPECT_EQ(layout.Height(), 13);
    // BRect edges are inclusive, so a caret 13 rows high runs from 0 to 12.
    EXPECT_EQ(layout.CaretRect(0), BRect(0, 0, 0, 12));
    EXPECT_EQ(layout.OffsetAt(BPoint(50, 50)), 0);
    EXPECT_EQ(layout.NextOffset(0), 0);
    EXPECT_EQ(layout.PreviousOffset(0), 0);
}

TEST(TextLayoutTest, HitTestingRoundTripsOverTabsAndMultiByteCharacters) {
    TextLayout layout;
    // Tabs, 2-, 3- and 4-byte characters, an empty line, a combining accent.
    layout.SetText(
        "H\tHe 1.008\nLi \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\t6.94\n\nnaive\xcc\x88 end");
    ExpectRoundTrip(layout);
    for (int32 o : Stops(layout)) {
        // The end of the text has no byte to read, so 0 is used there. UTF-8 continuation bytes
        // have the top bits 10, and a caret on one would lie inside a character.
        unsigned char c = o < int32(layout.Text().size()) ? layout.Text()[size_t(o)] : 0;
        EXPECT_NE(c & 0xc0, 0x80) << "offset " << o << " splits a character";
    }
    // The combining diaeresis stays with its "e".
    int32 e = int32(layout.Text().find("e\xcc\x88"));
    EXPECT_EQ(layout.NextOffset(e), e + 3);
}

TEST(TextLayoutTest, PointsOutsideTheTextClampToTheNearestLineEnd) {
    TextLayout layout;
    layout.SetText("first\nsecond line");
    // The first line is 0 to 5 and the second 6 to 17. The y value picks the line, then x picks
    // the nearest offset in it: one pixel left of the boundary after "fi" gives 2, while x = 1 is
    // still closest to 0.
    struct Case {
        BPoint point;
        int32 offset;
    } cases[] = {
        {BPoint(-20, 5), 0},
        {BPoint(500, 5), 5},
        {BPoint(500, -30), 5},
        {BPoint(-3, 20), 6},
        {BPoint(900, 900), 17},
        {BPoint(1, 5), 0},
        {BPoint(Width("fi") - 1, 5), 2}, // just left of the boundary after "fi"
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout.OffsetAt(c.point), c.offset) << c.point.x << "," << c.point.y;
}

TEST(TextLayoutTest, TabsAdvanceToTheNextStop) {
    TextLayout layout;
    layout.SetText("a\tb\t\tc");
    // Offsets 2 and 5 lie just after the first and third tab. "a" and "b" are narrower than a
    // stop, so the three tabs end at 1, 2 and 3 stops; with a width of 40 that is 40, 80 and 120.
    float stop = 4 * Width(" ");
    EXPECT_EQ(layout.TabWidth(), stop);
    EXPECT_EQ(layout.PointAt(2).x, stop);
    EXPECT_EQ(layout.PointAt(5).x, 3 * stop) << "later stops repeat at the same distance";
    layout.SetTabWidth(40);
    EXPECT_EQ(layout.PointAt(2).x, 40);
    EXPECT_EQ(layout.PointAt(5).x, 120);
    ExpectRoundTrip(layout);
    layout.SetTabWidth(0);
    EXPECT_EQ(layout.PointAt(2).x, stop);
}

TEST(TextLayoutTest, WordWrapKeepsEveryLineInsideTheWidth) {
    const std::string text = "Hydrogen is the lightest element and the most abundant chemical "
                             "substance in the universe. Unbreakablewordthatislongerthanaline";
    TextLayout layout;
    layout.SetText(text);
    layout.SetWidth(120);
    ASSERT_GT(layout.CountLines(), 4);
    // A wrapped line has no line feed to skip, so each line must start exactly where the one
    // before ended, and together they cover the text without a gap.
    int32 expectedStart = 0;
    for (int32 i = 0; i < layout.CountLines(); ++i) {
        TextLayout::Line line = layout.LineAt(i);
        EXPECT_EQ(line.start, expectedStart) << "line " << i;
        std::string visible = text.substr(size_t(line.start), size_t(line.end - line.start));
        // Spaces at a wrap stay part of the line and may hang over the edge, so only the text
        // before them has to fit.
        while (!visible.empty() && visible.back() == ' ')
            visible.pop_back();
        EXPECT_LE(Width(visible), 120) << "line " << i << ": '" << visible << "'";
        EXPECT_EQ(line.top, 13.0f * float(i));
        expectedStart = line.end;
    }
    EXPECT_EQ(expectedStart, int32(text.size()));
    ExpectRoundTrip(layout);

    layout.SetWordWrap(false);
    EXPECT_EQ(layout.CountLines(), 1);
    EXPECT_EQ(layout.Width(), Width(text));
}

TEST(TextLayoutTest, ClickPastAWrappedLineKeepsTheCaretOnThatLine) {
    TextLayout layout;
    layout.SetText("alpha beta gamma delta");
    layout.SetWidth(Width("alpha beta "));
    ASSERT_GE(layout.CountLines(), 2);
    TextLayout::Line first = layout.LineAt(0);
    int32 offset = layout.OffsetAt(BPoint(500, 5));
    EXPECT_EQ(layout.LineForOffset(offset), 0);
    // The offset first.end is also the start of the second line, so a caret there would appear one
    // line down. With a line that ends at 11, the click gives 10, before the trailing space.
    EXPECT_EQ(offset, first.end - 1);
}

TEST(TextLayoutTest, AlignmentPlacesEachLineInTheWidth) {
    // Centring rounds the left edge down to a whole pixel, while right alignment keeps any
    // fraction.
    struct Case {
        alignment align;
        float left;
    } cases[] = {
        {B_ALIGN_LEFT, 0},
        {B_ALIGN_CENTER, std::floor((200 - Width("centred")) / 2)},
        {B_ALIGN_RIGHT, 200 - Width("centred")},
    };
    for (const Case& c : cases) {
        for (bool wrap : {true, false}) {
            TextLayout layout;
            layout.SetText("centred");
            layout.SetWidth(200);
            layout.SetWordWrap(wrap);
            layout.SetAlignment(c.align);
            EXPECT_EQ(layout.LineAt(0).left, c.left) << int(c.align);
            EXPECT_EQ(layout.PointAt(0).x, c.left);
            EXPECT_EQ(layout.OffsetAt(BPoint(c.left + 1, 5)), 0);
            EXPECT_EQ(layout.OffsetAt(BPoint(199, 5)), 7);
        }
    }
}

TEST(TextLayoutTest, InvalidUtf8KeepsItsOffsetsAndItsBytes) {
    // The NUL is appended as a char because a C string would end at it. The 12 bytes hold a lone
    // 0xff, a lead byte cut off by the line feed at 5, a three-byte sequence without its last
    // byte, and an encoded surrogate, which UTF-8 forbids.
    const std::string bad = std::string("a\xff") + '\0' + "b\xc3\n\xe2\x82z\xed\xa0\x80";
    TextLayout layout;
    layout.SetText(bad);
    EXPECT_EQ(layout.Text(), bad) << "the text reads back as set";
    ASSERT_EQ(layout.CountLines(), 2);
    EXPECT_EQ(layout.LineAt(0).end, 5);
    EXPECT_EQ(layout.LineAt(1).start, 6);
    // Each bad byte is a character of its own.
    std::vector<int32> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(Stops(layout), expected);
    ExpectRoundTrip(layout);
    EXPECT_EQ(layout.ValidOffset(999), int32(bad.size()));
    Canvas c(100, 30);
    Painter p(c);
    layout.Draw(p, BPoint(0, 0), kBlack, 0, 12);
}

TEST(TextLayoutTest, SelectionCoversTheSelectedCharactersAndASelectedLineFeed) {
    TextLayout layout;
    layout.SetText("one two\nthree");
    layout.SetWidth(150);
    std::vector<BRect> rects = layout.SelectionRects(4, 7);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], BRect(Width("one "), 0, Width("one two") - 1, 12));

    rects = layout.SelectionRects(10, 4); // reversed ends are fine
    // Offsets 4 to 10 hold "two", the line feed at 7 and "th", and each of these gives a rectangle
    // of its own.
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[1], BRect(Width("one two"), 0, 149, 12)) << "the line feed runs to the edge";
    EXPECT_EQ(rects[2], BRect(0, 13, Width("th") - 1, 25));
    EXPECT_TRUE(layout.SelectionRects(3, 3).empty());
}

// A fixture with a white canvas for the drawing cases.
class TextLayoutDrawTest : public ::testing::Test {
protected:
    Canvas canvas{120, 60};
    TextLayout layout;
    void SetUp() override {
        canvas.Fill(kWhite);
        layout.SetText("Helium\nNeon\nArgon");
    }
    // Scans upwards and stops at the first row with a pixel that is not white, so a highlight
    // counts as ink too; -1 means a blank canvas.
    int LowestInkRow() const {
        for (int y = canvas.Height() - 1; y >= 0; --y)
            for (int x = 0; x < canvas.Width(); ++x)
                if (canvas.PixelAt(x, y) != kWhite)
                    return y;
        return -1;
    }
};

TEST_F(TextLayoutDrawTest, DrawsSelectionBehindTheText) {
    {
        Painter p(canvas);
        layout.Draw(p, BPoint(5, 3), kBlack, 7, 11);
    }
    rgb_color sel = LookTable::Classic().selection;
    // The highlight spans "Neon" on the second line, which starts at y = 3 + 13.
    EXPECT_EQ(canvas.PixelAt(5, 16), sel);
    EXPECT_EQ(canvas.PixelAt(5 + int(Width("Neon")) - 1, 28), sel);
    EXPECT_EQ(canvas.PixelAt(5 + int(Width("Neon")) + 1, 20), kWhite);
    EXPECT_EQ(canvas.PixelAt(4, 20), kWhite);
    // The third line starts at 3 + 26 = 29, so ink at row 34 or lower must come from it.
    EXPECT_GE(LowestInkRow(), 3 + 26 + 5) << "the third line is drawn";
}

TEST_F(TextLayoutDrawTest, DrawsOnlyInsideThePaintersClip) {
    {
        Painter p(canvas);
        p.ClipToRect(BRect(0, 0, 119, 12));
        layout.Draw(p, BPoint(0, 0), kBlack);
    }
    int lowest = LowestInkRow();
    // Ink at row 5 or lower shows that the first line was drawn; none below 12 shows that the clip
    // held back the other two.
    EXPECT_GE(lowest, 5);
    EXPECT_LE(lowest, 12);
}

TEST_F(TextLayoutDrawTest, RedrawOfAnUnchangedLayoutIsIdentical) {
    Canvas again(120, 60);
    again.Fill(kWhite);
    {
        Painter p(canvas);
        layout.Draw(p, BPoint(2, 2), kBlack);
        Painter q(again);
        layout.Draw(q, BPoint(2, 2), kBlack);
    }
    EXPECT_EQ(*canvas.Snapshot(), *again.Snapshot());
}

} // namespace
