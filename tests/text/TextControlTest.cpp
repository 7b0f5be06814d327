/*
 * Checks a labelled text field first on its own, with no window, and then in an open window driven
 * by injected clicks and keys. The windowed tests follow one pattern: send input, wait with Idle
 * until it has been handled, then read the views under the window's lock or count the messages the
 * window received. Two message codes keep apart what the control reports: one for a commit, by
 * Enter or by leaving after a change, and one for each modification. The last tests cover undo
 * history, disabling, scrolling and the highlighting of selections.
 */
#include "tests/text/TextHarness.h"

#include "toolkit/app/BMessage.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/render/LookTable.h"

#include <string>
#include <vector>

namespace {

constexpr uint32 kCommit = FourCC("bx00");
constexpr uint32 kModified = FourCC("tmod");

TEST(TextControlDetached, EntryStandsRightOfTheDividerTwoPixelsInside) {
    // Rectangle edges are inclusive coordinates, so this control's bounds run from 0 to 96 across
    // and from 0 to 19 down. The entry is therefore expected from 2 to 17 vertically.
    BTextControl control(BRect(0, 2, 96, 21), "tc", "symbol:", nullptr, new BMessage(kCommit));
    control.SetDivider(40);
    BRect entry = control.TextView()->Frame();
    EXPECT_EQ(entry.top, 2);
    EXPECT_EQ(entry.bottom, control.Bounds().bottom - 2);
    EXPECT_GT(entry.left, 40);
    EXPECT_LE(entry.left, 43);
    const float right = entry.right;

    // Moving the divider from 40 to 55 shifts only the entry's left edge, by 15, so the entry gets
    // narrower. Moving it back must restore the very same frame, with no drift left over.
    control.SetDivider(55);
    EXPECT_EQ(control.Divider(), 55);
    EXPECT_EQ(control.TextView()->Frame().left, entry.left + 15) << "the entry follows";
    EXPECT_EQ(control.TextView()->Frame().right, right) << "its right edge stays";
    control.SetDivider(40);
    EXPECT_EQ(control.TextView()->Frame(), entry);
}

// The fitting step the data pages run on every control before it is in a window: it
// reads the geometry and the font, widens and heightens the control and moves and
// narrows the entry.
TEST(TextControlDetached, FontFittingStepWorksBeforeAttaching) {
    BTextControl control(BRect(0, 100, 197, 119), "tc", "group number:", "text",
                         new BMessage(kCommit));
    control.SetDivider(170);
    float d = control.Divider();
    float w = control.StringWidth(control.Label()) + 10;
    if (w > d) {
        control.SetDivider(w);
        d = w;
    }
    float fw = control.Frame().Width();
    // 197 - 170 leaves 27 for the entry, less than 40, so the control grows by 13 to 210. If the
    // label had pushed the divider beyond 170, the width would come out as that divider plus 40,
    // so the check below also needs the label with its 10 pixels to fit within 170.
    if (fw - d < 40)
        control.ResizeBy(40 - (fw - d), 0);
    EXPECT_EQ(control.Frame().Width(), 210);
    EXPECT_EQ(control.TextView()->Frame().right, control.Bounds().right - 2)
        << "the entry widens with the control";

    font_height fh;
    control.GetFontHeight(&fh);
    float th = control.TextView()->Frame().Height();
    if (fh.ascent + fh.descent > control.Bounds().Height())
        control.ResizeTo(control.Bounds().Width(), fh.ascent + fh.descent);
    float h = control.Bounds().Height();
    BRect before = control.TextView()->Frame();
    // For a control 19 high with an entry 15 high this is (19 - 15) * 0.5 - 2 = 0. The entry
    // already has its 2 pixel margin, so centring it must not move it.
    control.TextView()->MoveBy(0, (h - th) * 0.5f - 2);
    control.TextView()->ResizeBy(-5, 0);
    EXPECT_EQ(control.TextView()->Frame().top, before.top) << "a default control's entry stays";
    EXPECT_EQ(control.TextView()->Frame().right, before.right - 5);
    EXPECT_STREQ(control.Text(), "text");
    control.SetText("other");
    EXPECT_STREQ(control.Text(), "other");
    EXPECT_STREQ(control.TextView()->Text(), "other");
}

// Two data fields, as a page has them, and nothing else navigable.
class TextControlTest : public TextHarness {
protected:
    void SetUp() override {
        TextHarness::SetUp();
        // The views are built inside the callback because Open runs it with the window locked and
        // before the window is shown. The fixture keeps plain pointers for the tests and does not
        // delete the controls itself.
        Open([this](BWindow* w) {
            first = new BTextControl(BRect(10, 10, 200, 29), "tc", "first:", nullptr,
                                     new BMessage(kCommit));
            second = new BTextControl(BRect(10, 40, 200, 59), "tc", "second:", "given",
                                      new BMessage(kCommit));
            // With the divider at 50, the clicks the tests make at x = 100 in a control's own
            // coordinates land in the entry and not on the label.
            first->SetDivider(50);
            second->SetDivider(50);
            w->AddChild(first);
            w->AddChild(second);
        });
    }
    std::string TextOf(BTextControl* control) {
        std::string text;
        // The text is copied while the lock is held, since the control hands out a pointer to
        // characters that the window's thread may change afterwards.
        Locked([&] { text = control->Text(); });
        return text;
    }
    // The focus view is the entry inside the control, not the control itself, so tests compare
    // this with TextView(). The result is null both when nothing has the focus and when some other
    // kind of view has it.
    BTextView* Focused() {
        BTextView* view = nullptr;
        Locked([&] { view = dynamic_cast<BTextView*>(window->CurrentFocus()); });
        return view;
    }
    BTextControl* first = nullptr;
    BTextControl* second = nullptr;
};

// Enter counts as the commit of the change made so far, so the Tab after it finds nothing new to
// report. Only the second field's own edit and Enter bring the count to 2.
TEST_F(TextControlTest, EnterCommitsOnceAndLeavingAfterItSendsNothingMore) {
    ClickIn(first, BPoint(100, 10));
    EXPECT_EQ(Focused(), first->TextView());
    Type("Fe");
    Key("Enter");
    Idle();
    EXPECT_EQ(TextOf(first), "Fe") << "Enter inserts nothing in a one-line entry";
    EXPECT_EQ(window->CountOf(kCommit), 1u);
    Key("Tab");
    Idle();
    EXPECT_EQ(window->CountOf(kCommit), 1u) << "no change since the commit";
    EXPECT_EQ(Focused(), second->TextView());
    Type("Co"); // arriving by Tab selected the whole text
    Key("Enter");
    Idle();
    EXPECT_EQ(TextOf(second), "Co");
    EXPECT_EQ(window->CountOf(kCommit), 2u);
}

TEST_F(TextControlTest, LeavingAfterAChangeCommitsOnceAndWithoutOneNothing) {
    ClickIn(first, BPoint(100, 10));
    Type("x");
    Key("Tab"); // leaves after a change
    Idle();
    EXPECT_EQ(window->CountOf(kCommit), 1u);
    Key("Tab"); // leaves "second" unchanged, back to "first"
    Idle();
    EXPECT_EQ(window->CountOf(kCommit), 1u);
    EXPECT_EQ(Focused(), first->TextView());
    ClickIn(second, BPoint(100, 10)); // leaves "first" unchanged by the mouse
    EXPECT_EQ(window->CountOf(kCommit), 1u);
    // The click at x = 100 fell to the right of the short text and put the caret at its end, so
    // this removes the last letter and "given" becomes "give". ClickIn waits by itself, hence no
    // Idle before the counts are read.
    Key("BackSpace");
    ClickIn(first, BPoint(100, 10));
    EXPECT_EQ(window->CountOf(kCommit), 2u) << "a deletion is a change too";
    EXPECT_EQ(TextOf(second), "give");
}

TEST_F(TextControlTest, ShiftTabGoesBackAndSetTextIsNoUserEdit) {
    ClickIn(second, BPoint(100, 10));
    Key("Shift+Tab");
    Idle();
    EXPECT_EQ(Focused(), first->TextView());
    // A text set by the program must not mark the field as changed, otherwise the Tab that follows
    // would send a commit for something the user never typed.
    Locked([&] { first->SetText("by program"); });
    Key("Tab");
    Idle();
    EXPECT_EQ(window->CountOf(kCommit), 0u);
    EXPECT_EQ(Focused(), second->TextView());
    EXPECT_EQ(TextOf(first), "by program");
}

TEST_F(TextControlTest, ModificationMessageComesWithEveryChange) {
    Locked([&] { first->SetModificationMessage(new BMessage(kModified)); });
    ClickIn(first, BPoint(100, 10));
    Type("ab");
    Key("BackSpace");
    Key("Left"); // a move changes nothing
    Idle();
    // Two letters and one deletion make three messages. No commit arrives, because Enter was not
    // pressed and the focus never left the field.
    EXPECT_EQ(window->CountOf(kModified), 3u);
    EXPECT_EQ(window->CountOf(kCommit), 0u);
}

// Each entry field keeps its own history; undoing is a change the control reports, and
// a text the window sets clears that field's history and no other.
TEST_F(TextControlTest, EachFieldUndoesItsOwnStepsAndSetTextClearsThem) {
    Locked([&] { first->SetModificationMessage(new BMessage(kModified)); });
    ClickIn(first, BPoint(100, 10));
    Type("Fe Co");
    ClickIn(second, BPoint(100, 10));
    Type("Ni");
    Key("Ctrl+Z");
    Idle();
    EXPECT_EQ(TextOf(second), "given");
    ClickIn(first, BPoint(100, 10));
    // Typing has already sent messages, so the undo is measured against this count. It takes back
    // the whole word "Co" as one step, giving "Fe " and one message rather than two.
    const size_t before = window->CountOf(kModified);
    Key("Ctrl+Z");
    Idle();
    EXPECT_EQ(TextOf(first), "Fe ");
    EXPECT_EQ(window->CountOf(kModified), before + 1);
    Locked([&] { first->SetText("Cu"); });
    Key("Ctrl+Z");
    Idle();
    EXPECT_EQ(TextOf(first), "Cu");
    ClickIn(second, BPoint(100, 10));
    // "Ni" was undone before the first field's text was set. That it can still be redone here
    // shows that clearing one history leaves the other alone.
    Key("Ctrl+Y");
    Idle();
    EXPECT_EQ(TextOf(second), "givenNi") << "the other field's history stays";
}

// A field's history holds a quarter of a megabyte of what it may restore, and always its
// latest step: after three long pastes, each over the one before, undo brings back the
// second and no more.
TEST_F(TextControlTest, FieldHistoryForgetsLongPastesBeyondItsBound) {
    ClickIn(first, BPoint(100, 10));
    for (const char c : {'a', 'b', 'c'}) {
        // Each paste is 200 KB and replaces the one before, which undo then has to keep. One such
        // text fits in 256 KB but two do not, so the third paste pushes out the step that could
        // bring back the first.
        SetClipboard(std::string(200 << 10, c));
        Key("Ctrl+A");
        Key("Ctrl+V");
        Idle();
    }
    ASSERT_EQ(TextOf(first), std::string(200 << 10, 'c'));
    Key("Ctrl+Z");
    Idle();
    EXPECT_EQ(TextOf(first), std::string(200 << 10, 'b'));
    Key("Ctrl+Z");
    Idle();
    EXPECT_EQ(TextOf(first), std::string(200 << 10, 'b')) << "the first paste is still undone";
}

TEST_F(TextControlTest, DisabledControlTakesNeitherFocusNorTyping) {
    ClickIn(first, BPoint(100, 10));
    // The field has the focus at this point, so this covers losing it through disabling as well as
    // refusing it afterwards. Enabling alone does not return the focus; a new click is needed
    // before typing arrives.
    Locked([&] { first->SetEnabled(false); });
    Idle();
    EXPECT_EQ(Focused(), nullptr) << "disabling gives the focus up";
    ClickIn(first, BPoint(100, 10));
    Type("no");
    Idle();
    EXPECT_EQ(Focused(), nullptr);
    EXPECT_EQ(TextOf(first), "");
    Locked([&] { first->SetEnabled(true); });
    ClickIn(first, BPoint(100, 10));
    Type("yes");
    Idle();
    EXPECT_EQ(TextOf(first), "yes");
}

TEST_F(TextControlTest, LongTextScrollsTheEntryToKeepTheCaretInside) {
    ClickIn(first, BPoint(100, 10));
    Type(std::string(80, 'W'));
    Idle();
    Locked([&] {
        BTextView* entry = first->TextView();
        int32 s = 0, e = 0;
        entry->GetSelection(&s, &e);
        // Nothing is selected after typing, so the start of the selection is the caret. Scrolling
        // moves the view's bounds, and bounds.left is how far the text has scrolled, so the caret
        // is compared with the bounds and not with zero.
        BPoint caret = entry->PointAt(s);
        BRect bounds = entry->Bounds();
        EXPECT_GT(bounds.left, 0);
        EXPECT_GE(caret.x, bounds.left);
        EXPECT_LE(caret.x, bounds.right);
        EXPECT_EQ(bounds.top, 0) << "one line never scrolls vertically";
    });
    Key("Home");
    Idle();
    Locked([&] { EXPECT_EQ(first->TextView()->Bounds().left, 0); });
}

// Three fields with selections: only the one with the focus highlights its selection,
// and a field the focus comes back to shows its own selection again.
class TextControlSelections : public TextHarness {};

TEST_F(TextControlSelections, OnlyTheFocusFieldHighlightsItsSelection) {
    struct Field {
        const char* text;
        int32 from, to;
    };
    // The three ranges all differ, so a selection that leaked from one field to another would show
    // up in the offset checks.
    const Field fields[] = {{"Hydrogen", 0, 4}, {"Helium", 2, 6}, {"Lithium", 1, 3}};
    std::vector<BTextControl*> controls;
    Open([&](BWindow* w) {
        for (int i = 0; i < 3; ++i) {
            auto* control = new BTextControl(BRect(10, 10 + 30 * i, 200, 29 + 30 * i), "tc",
                                             "field:", fields[i].text, new BMessage(kCommit));
            control->SetDivider(50);
            w->AddChild(control);
            control->TextView()->Select(fields[i].from, fields[i].to);
            controls.push_back(control);
        }
    });
    const rgb_color selection = LookTable::Classic().selection;
    // Counts the pixels in the entry that have exactly the selection colour, ignoring alpha.
    // Glyphs drawn over the highlight hide some of it, so the focus field is only asked for more
    // than 20, while the others must have none at all.
    auto highlighted = [&](int i) {
        Canvas pixels = Pixels(InWindow(controls[size_t(i)]->TextView()));
        int count = 0;
        for (int y = 0; y < pixels.Height(); ++y) {
            for (int x = 0; x < pixels.Width(); ++x) {
                rgb_color c = pixels.PixelAt(x, y);
                count += c.red == selection.red && c.green == selection.green &&
                         c.blue == selection.blue;
            }
        }
        return count;
    };
    // Field 0 comes up twice, with field 2 in between, to test that a selection is highlighted
    // again when the focus returns.
    for (int focus : {0, 2, 0, 1}) {
        // The entry itself takes the focus, so that the selection is kept as it is (the
        // control would select everything, as arriving by Tab does).
        Locked([&] { controls[size_t(focus)]->TextView()->MakeFocus(true); });
        Idle();
        for (int i = 0; i < 3; ++i) {
            int32 s = 0, e = 0;
            Locked([&] { controls[size_t(i)]->TextView()->GetSelection(&s, &e); });
            EXPECT_EQ(s, fields[i].from) << "field " << i << " keeps its selection";
            EXPECT_EQ(e, fields[i].to) << "field " << i << " keeps its selection";
            if (i == focus)
                EXPECT_GT(highlighted(i), 20) << "the focus field " << i << " shows it";
            else
                EXPECT_EQ(highlighted(i), 0) << "field " << i << " without the focus";
        }
    }
}

} // namespace
