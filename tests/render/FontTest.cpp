/*
 * Checks measured text against drawn text: FontMetrics gives widths and heights as numbers,
 * Painter puts strings on a Canvas, and InkOf finds the pixels they touched. The expected numbers
 * belong to the pinned fonts, so other fonts would need other numbers. A test that looks for ink
 * fills its canvas white first, because InkOf takes whatever is not white for ink. The last test
 * repeats measuring and drawing on several threads and compares with results made beforehand on
 * one.
 */
#include "toolkit/render/Canvas.h"
#include "toolkit/render/FontConfiguration.h"
#include "toolkit/render/FontMetrics.h"
#include "toolkit/render/Painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};

// The columns and rows that hold ink (any pixel not white).
struct Ink {
    // The start values are out of reach on purpose, so the first ink pixel replaces all four
    // through min and max. They change together, which is why Empty() needs to look at `right`
    // alone.
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    bool Empty() const { return right < 0; }
};

// Both columns are inclusive, and a negative `toX` stands for the last column. A range without
// ink, or with `fromX` beyond `toX`, gives an Ink that is Empty().
Ink InkOf(const Canvas& c, int fromX = 0, int toX = -1) {
    if (toX < 0)
        toX = c.Width() - 1;
    Ink ink;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = fromX; x <= toX; ++x)
            if (c.PixelAt(x, y) != kWhite) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

TEST(FontTest, InterfaceFontsHaveTheLayoutMetrics) {
    FontMetrics::Heights plain = FontMetrics::HeightsOf(FontChoice::Plain());
    EXPECT_EQ(plain.ascent, 10);
    EXPECT_EQ(plain.descent, 3);
    EXPECT_EQ(plain.leading, 0);
    FontMetrics::Heights bold = FontMetrics::HeightsOf(FontChoice::Bold());
    EXPECT_EQ(bold.ascent + bold.descent, 13);

    struct Case {
        const char* text;
        float width;
    } cases[] = {{" ", 3}, {"0", 6}, {"7", 6}, {"18", 12}, {"", 0}, {"     ", 15}};
    for (const Case& c : cases)
        EXPECT_EQ(FontMetrics::StringWidth(FontChoice::Plain(), c.text), c.width) << c.text;
}

// Tests draw with the pinned fonts only: a Hangul syllable has no glyph there, while
// everything the interface writes has.
TEST(FontTest, PinnedConfigurationIsInForce) {
    EXPECT_TRUE(FontConfiguration::IsPinned());
    EXPECT_EQ(FontMetrics::MissingGlyphs(FontChoice::Plain(), "\xed\x95\x9c"), 1);
    // The literal is split before the C because C is a hex digit and would otherwise be read as
    // part of the \xb0 escape.
    EXPECT_EQ(FontMetrics::MissingGlyphs(FontChoice::Plain(), "g/cm\xc2\xb3 \xc2\xb0"
                                                              "C"),
              0);
    EXPECT_EQ(std::getenv("FONTCONFIG_FILE"), nullptr) << "the environment is left alone";
}

TEST(FontTest, LengthLimitsTheMeasuredText) {
    const char* text = "Helium";
    EXPECT_EQ(FontMetrics::StringWidth(FontChoice::Plain(), text, 2),
              FontMetrics::StringWidth(FontChoice::Plain(), "He"));
    EXPECT_EQ(FontMetrics::StringWidth(FontChoice::Plain(), nullptr, 4), 0);
}

TEST(FontTest, BoldIsWiderThanPlain) {
    EXPECT_GT(FontMetrics::StringWidth(FontChoice::Bold(), "Elements"),
              FontMetrics::StringWidth(FontChoice::Plain(), "Elements"));
}

// The group legend was laid out with runs of blanks for these metrics: each number stands
// over the centre of its column of buttons.
TEST(FontTest, GroupLegendNumbersStandOverTheirColumns) {
    const int blanks[18] = {13, 9, 16, 8, 8, 8, 8, 8, 8, 7, 6, 7, 6, 6, 7, 6, 7, 6};
    std::string legend = "Groups:";
    // Each number's centre is found from the width of the whole legend before it, so `number` is
    // appended only after measuring. Group 1 belongs over 50 + 30 + 12.5 = 92.5, group 2 over
    // 122.5 and group 3 over 177.5: the columns are 30 apart except for a wider gap of 55 after
    // group 2.
    for (int g = 1; g <= 18; ++g) {
        legend += std::string(size_t(blanks[g - 1]), ' ');
        std::string number = std::to_string(g);
        float start = 10 + FontMetrics::StringWidth(FontChoice::Plain(), legend);
        float centre = start + FontMetrics::StringWidth(FontChoice::Plain(), number) / 2;
        legend += number;
        float column = (g <= 2 ? 50 + 30 * g : 75 + 30 * g) + 12.5f;
        // A blank is 3 pixels wide, so runs of blanks can place a number only in steps of 3. That
        // calls for some tolerance, and the last two groups get more of it.
        EXPECT_LE(std::fabs(centre - column), g <= 16 ? 3.5 : 6.5) << "group " << g;
    }
    // 7 letters of "Groups:", 144 blanks and 27 digits (9 numbers of one digit, 9 of two).
    EXPECT_EQ(legend.size(), 178u);
}

TEST(FontTest, StringWidthIsTheDrawnAdvance) {
    // A marker drawn after the text in one call lands exactly where a marker drawn alone
    // at x + StringWidth lands.
    for (const char* text : {"Groups:", "He", "Lanthanoides", "g/cm\xc2\xb3", "1  2"}) {
        for (bool bold : {false, true}) {
            FontChoice font = bold ? FontChoice::Bold() : FontChoice::Plain();
            float width = FontMetrics::StringWidth(font, text);
            Canvas together(200, 20), apart(200, 20);
            together.Fill(kWhite);
            apart.Fill(kWhite);
            {
                Painter p(together);
                p.DrawString(std::string(text) + "|", BPoint(5, 14), font, kBlack);
            }
            {
                Painter p(apart);
                p.DrawString("|", BPoint(5 + width, 14), font, kBlack);
            }
            // Skips the columns of the text itself, so that in `together` the ink found is the
            // marker's. The same range is used for `apart` to keep the two comparable.
            int from = 5 + int(width);
            Ink a = InkOf(together, from), b = InkOf(apart, from);
            EXPECT_EQ(a.left, b.left) << text << (bold ? " bold" : "");
            EXPECT_EQ(a.right, b.right) << text << (bold ? " bold" : "");
        }
    }
}

TEST(FontTest, TextSitsOnTheBaselineInsideItsLineBox) {
    Canvas c(60, 30);
    c.Fill(kWhite);
    {
        Painter p(c);
        p.DrawString("H", BPoint(10, 20), FontChoice::Plain(), kBlack);
    }
    Ink h = InkOf(c);
    ASSERT_FALSE(h.Empty());
    EXPECT_EQ(h.bottom, 19) << "letters end on the row above the baseline";
    EXPECT_GE(h.top, 10) << "and stay below baseline - ascent";
    EXPECT_GE(h.left, 10);
    EXPECT_LT(h.right, 10 + FontMetrics::StringWidth(FontChoice::Plain(), "H"));

    c.Fill(kWhite);
    {
        Painter p(c);
        p.DrawString("gjpq", BPoint(10, 20), FontChoice::Plain(), kBlack);
    }
    Ink g = InkOf(c);
    EXPECT_GE(g.bottom, 20) << "descenders reach below the baseline";
    // The descent is 3, so the rows 20, 21 and 22 belong to it when the baseline is at 20.
    EXPECT_LE(g.bottom, 22) << "but stay within the descent";
}

TEST(FontTest, ClippedStringStaysInItsClip) {
    Canvas c(80, 20);
    c.Fill(kWhite);
    {
        Painter p(c);
        // The clip's right edge is inclusive: column 30 may hold ink, column 31 may not.
        p.DrawString("Thermodynamical", BPoint(2, 14), FontChoice::Plain(), kBlack,
                     BRect(0, 0, 30, 19));
    }
    Ink ink = InkOf(c);
    EXPECT_FALSE(ink.Empty());
    EXPECT_LE(ink.right, 30);
}

TEST(FontTest, InvalidUtf8IsMeasuredAndDrawnWithoutHarm) {
    // Holds a byte that never occurs in UTF-8, a lead byte without its continuation, a NUL and an
    // encoded surrogate. The NUL is added as a char because a string built from a literal would
    // end at it. Each bad byte, and the NUL, measures like one "?", so the three surrogate bytes
    // count as three.
    const std::string bad = std::string("a\xff\xc3") + '\0' + "b\xed\xa0\x80";
    float width = FontMetrics::StringWidth(FontChoice::Plain(), bad);
    EXPECT_EQ(width, FontMetrics::StringWidth(FontChoice::Plain(), "a???b???"));
    Canvas c(80, 20);
    Painter p(c);
    p.DrawString(bad, BPoint(2, 14), FontChoice::Plain(), kBlack);
}

// Window threads measure and draw at the same time; each result must equal the one drawn
// alone.
TEST(FontTest, ThreadsMeasureAndDrawAtOnce) {
    // Fills the canvas anew on each call, so that a repeated round starts from the same pixels and
    // must end with the same picture.
    auto draw = [](Canvas& c, int i) {
        c.Fill(kWhite);
        Painter p(c);
        FontChoice font = i % 2 ? FontChoice::Bold() : FontChoice::Plain();
        p.FillRect(BRect(0, 0, 5, 5), make_color(uint8(i * 20), 0, 0));
        p.DrawString("Atomic Data " + std::to_string(i), BPoint(2, 14), font, kBlack);
    };
    constexpr int kThreads = 6;
    std::vector<Canvas> expected(kThreads, Canvas(90, 20));
    std::vector<float> widths(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        draw(expected[size_t(i)], i);
        widths[size_t(i)] =
            FontMetrics::StringWidth(FontChoice::Plain(), std::to_string(i) + "xyz");
    }
    std::vector<Canvas> got(kThreads, Canvas(90, 20));
    // One counter per thread, so no two threads write the same element. The expectations on them
    // run on the main thread after the joins.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // `i` is captured by value because the loop goes on changing it while the thread runs. The
        // vectors are captured by reference and must outlive the threads, which the joins below
        // ensure.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 25; ++round) {
                draw(got[size_t(i)], i);
                if (FontMetrics::StringWidth(FontChoice::Plain(), std::to_string(i) + "xyz") !=
                    widths[size_t(i)])
                    ++mismatches[size_t(i)];
                (void)FontMetrics::HeightsOf(i % 2 ? FontChoice::Bold() : FontChoice::Plain());
            }
        });
    }
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(mismatches[size_t(i)], 0);
        // Compares the picture left by the last of the 25 rounds; the widths were compared in
        // every round.
        EXPECT_EQ(*got[size_t(i)].Snapshot(), *expected[size_t(i)].Snapshot()) << "thread " << i;
    }
}

} // namespace
