#include "toolkit/text/TextFlow.h"
#include "toolkit/text/TextBuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// A layout kept up to date edit by edit must answer exactly as one made afresh from
// the same text: the blocks it is cut into must never show.
void ExpectSameLayout(const TextFlow& kept, const std::string& text, const char* what) {
    TextFlow fresh;
    fresh.SetWidth(kept.LayoutWidth());
    fresh.SetText(text);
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

} // namespace
