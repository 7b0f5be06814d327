// Right-to-left and mixed text in a field and a text area: the caret, the arrow keys,
// Home and End, clicks and double-clicks follow the text as it shows.

#include "tests/text/TextHarness.h"

#include "toolkit/app/BMessage.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

#include <set>
#include <string>
#include <vector>

namespace {

const std::string kShalom = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";          // שלום, 4 letters
const std::string kOlam = "\xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d";            // עולם
const std::string kMarhaba = "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"; // مرحبا, 5 letters
const std::string kBilAlam = "\xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85"; // بالعالم
const std::string kHanguk = "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4";    // 한국어
const std::string kTekseuteu = "\xed\x85\x8d\xec\x8a\xa4\xed\x8a\xb8"; // 텍스트
const std::string kQingHai = "\xe6\xb0\xa2\xe6\xb0\xa6";               // 氢氦
const std::string kYuanSu = "\xe5\x85\x83\xe7\xb4\xa0";                // 元素
const std::string kFullComma = "\xef\xbc\x8c";                         // ，

// A field and a text area; the field's entry is the view most cases drive.
class TextBidi : public TextHarness {
protected:
    void SetUp() override {
        TextHarness::SetUp();
        Open([this](BWindow* w) {
            control = new BTextControl(BRect(10, 10, 300, 29), "tc", "name:", "",
                                       new BMessage(FourCC("bx00")));
            control->SetDivider(40);
            w->AddChild(control);
            area = new BTextView(BRect(10, 50, 209, 149), "area", BRect(2, 2, 197, 97),
                                 B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
            w->AddChild(area);
        });
        Locked([&] { entry = control->TextView(); });
    }
    void SetText(BTextView* view, const std::string& text) {
        Locked([&] { view->SetText(text.c_str()); });
        Idle();
        ClickIn(view, BPoint(2, 5));
    }
    int32 Caret(BTextView* view) {
        int32 s = 0, e = 0;
        Locked([&] { view->GetSelection(&s, &e); });
        return s == e ? s : -1;
    }
    BPoint PointAt(BTextView* view, int32 offset) {
        BPoint p;
        Locked([&] { p = view->PointAt(offset); });
        return p;
    }
    // Presses `key` until the caret stops; returns the offsets it stood at, the first
    // one included.
    std::vector<int32> Walk(BTextView* view, const char* key, int most = 40) {
        std::vector<int32> visited{Caret(view)};
        for (int i = 0; i < most; ++i) {
            Key(key);
            Idle();
            const int32 now = Caret(view);
            if (now == visited.back())
                break;
            visited.push_back(now);
        }
        return visited;
    }

    BTextControl* control = nullptr;
    BTextView* entry = nullptr;
    BTextView* area = nullptr;
};

struct WalkCase {
    std::string text;
    int32 firstWordEnd;        // the offset where its first word ends
    std::vector<int32> inside; // the offsets between two letters of one run
};

// From the left end, Right walks to the right end and Left back, through every letter of
// runs of either direction, the caret never jumping back on the way; Home and End are the
// logical ends, shown where the paragraph's direction puts them.
TEST_F(TextBidi, ArrowKeysHomeAndEndFollowTheShownOrder) {
    const WalkCase cases[] = {
        {kShalom + " 123", 8, {2, 4, 6, 10, 11}},
        {kMarhaba + " 42 " + kShalom, 10, {2, 4, 6, 8, 12, 16, 18, 20}},
        {"ab " + kShalom + " 7", 2, {1, 5, 7, 9}},
        {"12 " + kShalom, 2, {1, 5, 7, 9}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.text);
        SetText(entry, c.text);
        const int32 length = int32(c.text.size());
        Key("Home");
        Idle();
        EXPECT_EQ(Caret(entry), 0);
        const bool rightToLeft = c.text[0] != 'a';
        const float homeX = PointAt(entry, 0).x;
        Key("End");
        Idle();
        EXPECT_EQ(Caret(entry), length);
        const float endX = PointAt(entry, length).x;
        if (rightToLeft)
            EXPECT_GT(homeX, endX) << "the start of a right-to-left paragraph is at its right";
        else
            EXPECT_LT(homeX, endX);

        Walk(entry, "Left");
        const std::vector<int32> right = Walk(entry, "Right");
        const std::vector<int32> left = Walk(entry, "Left");
        for (const auto* walk : {&right, &left}) {
            const bool rightwards = walk == &right;
            std::set<int32> seen(walk->begin(), walk->end());
            for (int32 o : c.inside)
                EXPECT_EQ(seen.count(o), 1u) << "offset " << o << (rightwards ? " right" : " left");
            for (size_t i = 1; i < walk->size(); ++i) {
                const float before = PointAt(entry, (*walk)[i - 1]).x;
                const float after = PointAt(entry, (*walk)[i]).x;
                EXPECT_TRUE(rightwards ? after >= before : after <= before) << "step " << i;
            }
            const float first = PointAt(entry, walk->front()).x;
            const float last = PointAt(entry, walk->back()).x;
            EXPECT_TRUE(rightwards ? last > first + 20 : last < first - 20);
        }

        // Shift from Home, the way the paragraph reads, selects from its start.
        Key("Home");
        Key(rightToLeft ? "Shift+Left" : "Shift+Right");
        Idle();
        int32 s = -1, e = -1;
        Locked([&] { entry->GetSelection(&s, &e); });
        EXPECT_EQ(s, 0);
        EXPECT_GT(e, 0);
        EXPECT_LE(e, c.firstWordEnd);
        // Without Shift the selection collapses to its end on the side of the key.
        Key(rightToLeft ? "Right" : "Left");
        Idle();
        EXPECT_EQ(Caret(entry), 0);
    }
}

// A click lands on the caret position shown under it, inside runs of either direction.
TEST_F(TextBidi, ClicksLandWhereTheCaretShows) {
    const std::string text = kShalom + " 123 " + kMarhaba;
    SetText(entry, text);
    for (int32 offset : {2, 4, 6, 10, 11, 15, 17, 19}) {
        const BPoint p = PointAt(entry, offset);
        ClickIn(area, BPoint(50, 50)); // away, so that the next click is not a double one
        ClickIn(entry, BPoint(p.x, p.y + 5));
        EXPECT_EQ(Caret(entry), offset) << "at x " << p.x;
    }
}

// A double-click selects the word under it by its script's word boundaries: letters of
// every script, never the blank or the punctuation beside them.
TEST_F(TextBidi, DoubleClickSelectsAWordInAnyScript) {
    struct Case {
        std::string text;
        std::string word; // the word clicked into, which the text holds once
    } cases[] = {
        {kShalom + " " + kOlam + " 12", kOlam},
        {kMarhaba + " " + kBilAlam, kBilAlam},
        {kHanguk + " " + kTekseuteu, kTekseuteu},
        {kQingHai + kFullComma + kYuanSu, kYuanSu},
        {"H2O is water", "water"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetText(entry, c.text);
        const int32 at = int32(c.text.find(c.word));
        const BPoint a = PointAt(entry, at), b = PointAt(entry, at + int32(c.word.size()));
        const BPoint middle((a.x + b.x) / 2, a.y + 5);
        driver->Click(entry, middle);
        driver->Click(entry, middle);
        Idle();
        EXPECT_EQ(SelectedIn(entry), c.word);
    }
}

// In a text area a paragraph that reads from the right starts at the right edge; the
// one after it, in Latin letters, at the left.
TEST_F(TextBidi, RightToLeftParagraphStartsAtTheRightOfATextArea) {
    const std::string text = kShalom + " 12\nabc";
    SetText(area, text);
    const float width = 195;
    EXPECT_GT(PointAt(area, 0).x, width - 10) << "the Hebrew paragraph's start";
    EXPECT_LT(PointAt(area, int32(text.size()) - 3).x, 10) << "the Latin one's";
    ClickIn(area, BPoint(100, 5));
    Key("End");
    Idle();
    EXPECT_EQ(Caret(area), 11) << "End: the line's end, before its line feed";
    EXPECT_LT(PointAt(area, 11).x, PointAt(area, 0).x) << "which shows left of its start";
    Key("Home");
    Idle();
    EXPECT_EQ(Caret(area), 0);
}

} // namespace
