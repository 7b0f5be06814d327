/*
 * Checks what text views put into the display's primary selection and what they paste from it. The
 * fixture opens a window with two views, and the tests drive pointer, keys and touches against a
 * headless display. A test first puts a marker string into the primary selection, then acts on a
 * view, waits with Idle and looks whether the marker still stands or which text took its place.
 * Calls that read or change a view's text run inside Locked.
 */
#include "tests/text/TextHarness.h"

#include "toolkit/display/Display.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/support/InterfaceDefs.h"

#include <functional>
#include <string>

namespace {

// An editable text view and, below it, one only to be read, both selectable.
class PrimarySelectionTest : public TextHarness {
protected:
    void SetUp() override {
        TextHarness::SetUp();
        Open([this](BWindow* w) {
            editable = new BTextView(BRect(10, 10, 209, 59), "editable", BRect(2, 2, 197, 47),
                                     B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
            readOnly = new BTextView(BRect(10, 70, 209, 119), "readOnly", BRect(2, 2, 197, 47),
                                     B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
            readOnly->MakeEditable(false);
            w->AddChild(editable);
            w->AddChild(readOnly);
        });
    }

    HeadlessDisplay& Screen() { return driver->Screen(); }
    std::string Primary() { return Screen().PrimarySelectionText(); }
    // What another program's selection puts there.
    void SetPrimary(const std::string& text) { Screen().SetPrimarySelection(text); }
    // Copies the text inside Locked, so that the caller compares a string of its own and not the
    // view's buffer.
    std::string TextOf(BTextView* view) {
        std::string text;
        Locked([&] { text = view->Text(); });
        return text;
    }
    void SetText(BTextView* view, const std::string& text) {
        Locked([&] { view->SetText(text.c_str()); });
        Idle();
    }
    // The middle of the line at `offset`, just right of the character's left edge, in
    // the view's coordinates.
    BPoint At(BTextView* view, int32 offset) {
        BPoint at;
        float h = 0;
        Locked([&] { at = view->PointAt(offset, &h); });
        // Half a pixel to the right keeps the point off the boundary with the character before,
        // and half the line's height keeps it off the lines above and below.
        return at + BPoint(0.5f, h / 2);
    }
    BPoint OnScreen(BTextView* view, int32 offset) {
        // Touches are given in screen coordinates, while the driver's pointer calls take the view
        // and a point in it.
        return driver->ScreenFrame(view).LeftTop() + At(view, offset);
    }
    // Does not wait for the result: a caller that reads the selection or the primary selection
    // calls Idle first.
    void Drag(BTextView* view, int32 from, int32 to) {
        driver->MovePointer(view, At(view, from));
        driver->Press();
        driver->MovePointer(view, At(view, to));
        driver->Release();
    }

    BTextView* editable = nullptr;
    BTextView* readOnly = nullptr;
};

TEST_F(PrimarySelectionTest, SelectingByMouseOrKeyboardOffersItInEitherKindOfView) {
    struct Way {
        const char* name;
        std::function<void(BTextView*)> select;
        const char* offered;
    };
    // In "the heavy noble gas" offsets 4 to 9 span "heavy", and 11 lies inside "noble", which runs
    // from 10 to 15.
    const Way ways[] = {
        {"a drag", [this](BTextView* v) { Drag(v, 4, 9); }, "heavy"},
        {"a double click",
         [this](BTextView* v) {
             driver->Click(v, At(v, 11));
             driver->Click(v, At(v, 11));
         },
         "noble"},
        {"Shift+Right",
         [this](BTextView* v) {
             driver->Click(v, At(v, 0));
             for (int i = 0; i < 3; ++i)
                 Key("Shift+Right");
         },
         "the"},
        {"Select All",
         [this](BTextView* v) {
             driver->Click(v, At(v, 0));
             Key("Ctrl+A");
         },
         "the heavy noble gas"},
    };
    // So long a time that a slow run cannot split a double click in two. It would also let the
    // clicks of one way join those of the next, which the click far to the right prevents.
    driver->Screen().SetDoubleClickTime(10'000'000);
    for (BTextView* view : {editable, readOnly}) {
        SetText(view, "the heavy noble gas");
        for (const Way& way : ways) {
            // Set anew for each way, or the text offered by the way before could pass for this
            // one's.
            SetPrimary("elsewhere");
            // A click far right of the text ends any click series before.
            driver->Click(view, BPoint(190, 40));
            Idle();
            EXPECT_EQ(Primary(), "elsewhere") << "a click selects nothing";
            way.select(view);
            Idle();
            EXPECT_EQ(Primary(), way.offered) << way.name << " in " << view->Name();
        }
    }
    EXPECT_EQ(TextOf(readOnly), "the heavy noble gas");
}

TEST_F(PrimarySelectionTest, ADragOffersItsSelectionWhenTheButtonGoesUp) {
    SetText(editable, "carbon nitrogen");
    SetPrimary("before");
    driver->MovePointer(editable, At(editable, 0));
    driver->Press();
    // Stops halfway first, so that a selection ("car") already exists while the button is down.
    driver->MovePointer(editable, At(editable, 3));
    driver->MovePointer(editable, At(editable, 6));
    Idle();
    EXPECT_EQ(Primary(), "before") << "not while the drag goes on";
    driver->Release();
    Idle();
    EXPECT_EQ(Primary(), "carbon");
}

TEST_F(PrimarySelectionTest, MiddleClickPastesAtThePointerInEditableViewsOnly) {
    SetText(editable, "one three");
    SetText(readOnly, "one three");
    // The clipboard and the primary selection hold different texts, so the result shows which of
    // them was pasted.
    SetClipboard("clipboard");
    SetPrimary("two ");
    // Offset 4 is the start of "three"; the four bytes of "two " go in there and leave the caret
    // at 8.
    driver->Click(editable, At(editable, 4), B_TERTIARY_MOUSE_BUTTON);
    Idle();
    EXPECT_EQ(TextOf(editable), "one two three");
    int32 start = -1, end = -1;
    Locked([&] { editable->GetSelection(&start, &end); });
    EXPECT_EQ(start, 8) << "the caret stands after what was pasted";
    EXPECT_EQ(end, 8);
    EXPECT_EQ(Primary(), "two ") << "pasting selects nothing";
    EXPECT_EQ(Clipboard(), "clipboard");

    driver->Click(readOnly, At(readOnly, 4), B_TERTIARY_MOUSE_BUTTON);
    Idle();
    EXPECT_EQ(TextOf(readOnly), "one three") << "a text only to be read takes none";

    SetPrimary("");
    driver->Click(editable, At(editable, 0), B_TERTIARY_MOUSE_BUTTON);
    Idle();
    EXPECT_EQ(TextOf(editable), "one two three") << "no primary selection, nothing pasted";

    // The view's own selection, pasted into itself elsewhere.
    Drag(editable, 0, 3);
    // The primary selection was emptied above, so "one" can only come from the drag. Offset 13 is
    // the text's end: the paste goes to the pointer and leaves the selected word in place.
    driver->Click(editable, At(editable, 13), B_TERTIARY_MOUSE_BUTTON);
    Idle();
    EXPECT_EQ(TextOf(editable), "one two threeone");
}

TEST_F(PrimarySelectionTest, ATouchDragSelectsAndOffersIt) {
    SetText(readOnly, "lithium sodium");
    SetPrimary("before");
    Screen().TouchDown(3, OnScreen(readOnly, 8));
    Screen().TouchDown(4, OnScreen(readOnly, 0)); // a second finger is ignored
    Screen().TouchMove(4, OnScreen(readOnly, 2));
    Screen().TouchMove(3, OnScreen(readOnly, 14));
    // The ignored finger lifts first, to show that its release does not end the drag of finger 3,
    // which runs from 8 to 14 over "sodium".
    Screen().TouchUp(4);
    Idle();
    EXPECT_EQ(Primary(), "before") << "still touching";
    Screen().TouchUp(3);
    Idle();
    EXPECT_EQ(SelectedIn(readOnly), "sodium");
    EXPECT_EQ(Primary(), "sodium");
}

TEST_F(PrimarySelectionTest, AViewThatCannotSelectOffersNothing) {
    SetText(readOnly, "argon");
    Locked([&] { readOnly->MakeSelectable(false); });
    SetPrimary("before");
    // The drag covers all five letters, so in a selectable view both it and Ctrl+A would offer
    // "argon".
    Drag(readOnly, 0, 5);
    Key("Ctrl+A");
    Idle();
    EXPECT_EQ(Primary(), "before");
}

} // namespace
