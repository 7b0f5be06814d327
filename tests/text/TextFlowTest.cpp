#include "toolkit/text/TextFlow.h"
#include "toolkit/text/TextBuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// A layout kept up to date edit by edit must answer exactly as one made afresh from
// the same text: the blocks it is cut into must never show.
void ExpectSameLayout(TextFlow& kept, const std::string& text, const char* what) {
    TextFlow fresh;
    fresh.SetWidth(kept.LayoutWidth());
    fresh.SetText(text);
    kept.MeasureAll();
    fresh.MeasureAll();
    ASSERT_EQ(kept.CountLines(), fresh.CountLines()) << what;
    ASSERT_EQ(kept.Height(), fresh.Height()) << what;
    for (int32 line = 0; line < fresh.CountLines(); line += 7) {
        TextLayout::Line a = kept.LineAt(line), b = fresh.LineAt(line);
        ASSERT_EQ(a.start, b.start) << what << ", line " << line;
        ASSERT_EQ(a.end, b.end) << what << ", line " << line;
        ASSERT_EQ(a.top, b.top) << what << ", line " << line;
    }
    for (int32 offset = 0; offset <= int32(text.size()); offset += 97) {
        ASSERT_EQ(kept.PointAt(offset), fresh.PointAt(offset)) << what << ", offset " << offset;
        BPoint p = fresh.PointAt(offset);
        ASSERT_EQ(kept.OffsetAt(p), fresh.OffsetAt(p)) << what << ", offset " << offset;
    }
    ASSERT_EQ(kept.PointAt(int32(text.size())), fresh.PointAt(int32(text.size()))) << what;
}

TEST(TextFlowEdits, IncrementalEditsMatchAFreshLayout) {
    for (float width : {0.0f, 180.0f}) {
        TextBuffer buffer;
        std::string text;
        for (int i = 0; text.size() < 9000; ++i)
            text += "paragraph " + std::to_string(i) + (i % 5 == 0 ? " with more words\n" : "\n");
        buffer.SetText(text);
        TextFlow flow;
        flow.SetWidth(width);
        flow.SetText(buffer.Text());
        std::mt19937 random(42);
        const char* inserts[] = {"x", "\n", "word ", "\n\n", "g/cm\xc2\xb3", "a\nb"};
        for (int round = 0; round < 60; ++round) {
            int32 length = buffer.Length();
            int32 at = buffer.Clamp(int32(random() % uint32(length + 1)));
            if (random() % 3 == 0 && length > 0) {
                // Erasing across block boundaries joins paragraphs and blocks.
                int32 to = buffer.Clamp(at + int32(random() % 3000));
                int32 removed = buffer.Erase(at, to);
                flow.Edit(buffer.Text(), at, removed, 0);
            } else {
                int32 n = buffer.Insert(at, inserts[random() % 6]);
                flow.Edit(buffer.Text(), at, 0, n);
            }
            ExpectSameLayout(flow, buffer.Text(), width > 0 ? "wrapped" : "unwrapped");
            if (HasFatalFailure())
                return;
        }
        // Down to nothing and back: the empty text still has its one line.
        int32 all = buffer.Erase(0, buffer.Length());
        flow.Edit(buffer.Text(), 0, all, 0);
        ExpectSameLayout(flow, buffer.Text(), "emptied");
        EXPECT_EQ(flow.CountLines(), 1);
        int32 n = buffer.Insert(0, "end\n");
        flow.Edit(buffer.Text(), 0, 0, n);
        ExpectSameLayout(flow, buffer.Text(), "a line feed at the end");
        EXPECT_EQ(flow.CountLines(), 2);
    }
}

TEST(TextFlowEdits, SelectionAcrossBlocksHighlightsEveryLineInIt) {
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "line number " + std::to_string(i) + "\n";
    TextFlow flow;
    flow.SetText(text);
    ASSERT_GT(text.size(), 4000u) << "long enough for several blocks";
    int32 from = flow.LineAt(100).start, to = flow.LineAt(300).start;
    std::vector<BRect> rects = flow.SelectionRects(from, to);
    // One rectangle for each line's text and one for its selected line feed.
    EXPECT_EQ(rects.size(), 400u);
    EXPECT_EQ(rects.front().top, flow.LineAt(100).top);
    EXPECT_EQ(rects.back().top, flow.LineAt(299).top);
}

// A long paragraph of varied words, with multi-byte characters and tabs, so that it is
// cut into many chunks.
std::string LongParagraph(size_t bytes, uint32 seed) {
    const char* words[] = {"Helium",
                           "\xc3\xbc\xe2\x82\xac",
                           "g/cm\xc2\xb3",
                           "AVATAR",
                           "Ty",
                           "x",
                           "\xf0\x9d\x84\x9e",
                           "lightest",
                           "a\tb",
                           "1.0078",
                           "element",
                           "WAVE",
                           "\xd0\x96\xd0\xb8"};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < bytes) {
        text += words[random() % (sizeof words / sizeof words[0])];
        text += random() % 17 == 0 ? "  " : " ";
    }
    return text;
}

// The whole text as one layout is what the chunks must add up to.
void ExpectSameAsOneLayout(TextFlow& flow, const std::string& text, const std::string& what) {
    flow.MeasureAll();
    TextLayout whole;
    whole.SetWidth(flow.LayoutWidth());
    whole.SetText(text);
    ASSERT_EQ(flow.CountLines(), whole.CountLines()) << what;
    for (int32 line = 0; line < whole.CountLines(); ++line) {
        TextLayout::Line a = flow.LineAt(line), b = whole.LineAt(line);
        ASSERT_EQ(a.start, b.start) << what << ", line " << line;
        ASSERT_EQ(a.end, b.end) << what << ", line " << line;
        ASSERT_EQ(a.top, b.top) << what << ", line " << line;
    }
    TextFlow fresh;
    fresh.SetWidth(flow.LayoutWidth());
    fresh.SetText(text);
    fresh.MeasureAll();
    ASSERT_EQ(flow.Height(), fresh.Height()) << what;
    for (int32 offset = 0; offset <= int32(text.size()); offset = whole.NextOffset(offset) + 61) {
        offset = whole.ValidOffset(offset);
        BPoint p = whole.PointAt(offset);
        ASSERT_EQ(flow.PointAt(offset), p) << what << ", offset " << offset;
        ASSERT_EQ(flow.OffsetAt(p + BPoint(1, 2)), whole.OffsetAt(p + BPoint(1, 2)))
            << what << ", offset " << offset;
        if (offset == int32(text.size()))
            break;
    }
    BPoint end = whole.PointAt(int32(text.size()));
    ASSERT_EQ(flow.PointAt(int32(text.size())), end) << what;
}

// Edits on a paragraph long enough for many chunks: at, across and far beyond chunk
// edges (cuts fall between 1 and 2 KB apart), joining and splitting paragraphs, and
// pastes that make many chunks at once. Each is made on a flow laid out in full, so that
// it is the edit's own re-flow that is checked.
TEST(TextFlowChunks, EditsAcrossChunkEdgesMatchOneLayoutOfTheWholeText) {
    struct EditCase {
        const char* name;
        int32 from;
        int32 removed;
        std::string inserted;
    };
    const EditCase cases[] = {
        {"a letter early in the text", 10, 0, "z"},
        {"a letter near a chunk edge", 2047, 0, "q"},
        {"a word removed across an edge", 2030, 40, ""},
        {"a blank removed at an edge", 1500, 600, ""},
        {"several chunks removed", 1000, 7000, ""},
        {"a line feed in the middle", 6000, 0, "\n"},
        {"a long paste", 3000, 0, LongParagraph(12000, 7)},
        {"a multi-byte character at an edge", 4095, 0, "\xe2\x82\xac"},
        {"everything after a point", 5000, 1 << 30, ""},
        {"everything", 0, 1 << 30, "short"},
        {"a tab", 2100, 0, "\t"},
    };
    for (float width : {0.0f, 180.0f}) {
        for (const EditCase& edit : cases) {
            const std::string what =
                std::string(edit.name) + (width > 0 ? ", wrapped" : ", one line");
            TextBuffer buffer;
            buffer.SetText(LongParagraph(16000, 1) + "\n" + LongParagraph(9000, 2));
            TextFlow flow;
            flow.SetWidth(width);
            flow.SetText(buffer.Text());
            flow.MeasureAll();
            ASSERT_GT(flow.CountChunks(), 8) << "long paragraphs are cut";
            int32 from = buffer.Clamp(edit.from);
            int32 removed = buffer.Erase(
                from, buffer.Clamp(std::min(from + int64(edit.removed), int64(INT32_MAX / 2))));
            flow.Edit(buffer.Text(), from, removed, 0);
            int32 inserted = buffer.Insert(from, edit.inserted);
            flow.Edit(buffer.Text(), from, 0, inserted);
            ExpectSameAsOneLayout(flow, buffer.Text(), what);
            if (HasFatalFailure())
                return;
        }
    }
}

// Characters of two, three and four bytes with no blank to cut at: the chunks meet
// between characters, and every character's place is where one layout puts it.
TEST(TextFlowChunks, MultiByteCharactersAtChunkEdges) {
    for (const std::string unit :
         {"\xc3\xbc", "\xe2\x82\xac", "\xf0\x9d\x84\x9e", "ab\xe2\x82\xac"}) {
        std::string text;
        while (text.size() < 15000)
            text += unit;
        for (float width : {0.0f, 150.0f}) {
            TextFlow flow;
            flow.SetWidth(width);
            flow.SetText(text);
            ExpectSameAsOneLayout(flow, text, "unit of " + std::to_string(unit.size()));
            if (HasFatalFailure())
                return;
        }
    }
}

// Far ahead of the text flowed so far, a wrapped paragraph is laid out from a guessed line
// start so that it can show; once the flow arrives, by measuring or after edits before
// the guess, every line is where a fresh layout puts it.
TEST(TextFlowChunks, GuessedStartsFarAheadComeRightWhenTheFlowArrives) {
    TextBuffer buffer;
    buffer.SetText(LongParagraph(140000, 4) + "\n" + LongParagraph(5000, 5));
    for (int edits = 0; edits < 3; ++edits) {
        TextFlow flow;
        flow.SetWidth(170);
        flow.SetText(buffer.Text());
        // Beyond what an answer flows to be exact (64 KB).
        const int32 target = buffer.Clamp(110000);
        BPoint far = flow.PointAt(target);
        EXPECT_GT(far.y, 0);
        EXPECT_EQ(flow.OffsetAt(far + BPoint(0, 1)), target)
            << "the guessed layout answers for itself";
        EXPECT_TRUE(flow.HasEstimates());
        flow.PointAt(90000);
        for (int e = 0; e < edits; ++e) {
            const int32 at = buffer.Clamp(100 + e * 30000);
            const int32 n = buffer.Insert(at, "inserted words here ");
            flow.Edit(buffer.Text(), at, 0, n);
            flow.PointAt(buffer.Clamp(at + 70000));
        }
        ExpectSameLayout(flow, buffer.Text(), "guessed starts");
        if (HasFatalFailure())
            return;
    }
}

// A megabyte is laid out only where it is looked at, a slice at a time otherwise, and
// only a few layouts are kept at any time.
TEST(TextFlowChunks, LongTextIsMeasuredInSlicesWithFewLayoutsKept) {
    std::string text = LongParagraph(1 << 20, 3);
    for (float width : {0.0f, 300.0f}) {
        TextFlow flow;
        flow.SetWidth(width);
        flow.SetText(text);
        EXPECT_TRUE(flow.HasEstimates());
        BRect caret = flow.CaretRect(int32(text.size()));
        EXPECT_GT(caret.top + caret.left, 0) << "the end of the text is somewhere after its start";
        EXPECT_TRUE(flow.MeasureSome(64 * 1024)) << "a slice leaves the rest for later";
        EXPECT_LE(flow.CountKeptLayouts(), 24);
        flow.MeasureAll();
        EXPECT_FALSE(flow.HasEstimates());
        EXPECT_LE(flow.CountKeptLayouts(), 24);
        EXPECT_GT(flow.CountChunks(), 200);
    }
}

} // namespace
