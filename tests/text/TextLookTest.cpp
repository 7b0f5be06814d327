/*
 * Compares how a labelled text control and a scrolled text view are drawn with stored golden
 * pictures. Each test builds its views inside Open, then passes the pixels of their area in the
 * window to MatchesTextGolden under a name of its own.
 */
#include "tests/text/TextGolden.h"
#include "tests/text/TextHarness.h"

#include "toolkit/app/BMessage.h"
#include "toolkit/interface/BScrollView.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

#include <string>

namespace {

class TextLook : public TextHarness {};

TEST_F(TextLook, TextControlUnfocusedAndFocusedWithCaret) {
    BTextControl* control = nullptr;
    Open([&](BWindow* w) {
        control = new BTextControl(BRect(10, 10, 140, 29), "tc", "symbol:", "He",
                                   new BMessage(FourCC("bx00")));
        control->SetDivider(40);
        w->AddChild(control);
    });
    // Negative insets grow the rectangle by 2 on each side, so pixels just outside the control are
    // compared too.
    BRect area = InWindow(control).InsetByCopy(-2, -2);
    EXPECT_TRUE(MatchesTextGolden(Pixels(area), "textcontrol-unfocused"));
    ClickIn(control, BPoint(120, 10)); // the caret goes after the text
    EXPECT_TRUE(MatchesTextGolden(Pixels(area), "textcontrol-focused"));
}

TEST_F(TextLook, TextAreaWithSelection) {
    BTextView* view = nullptr;
    BScrollView* scroll = nullptr;
    Open([&](BWindow* w) {
        view = new BTextView(BRect(10, 10, 229, 79), "View", BRect(0, 0, 219, 69),
                             B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
        scroll = new BScrollView("View", view, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW, false,
                                 true, B_FANCY_BORDER);
        w->AddChild(scroll);
        view->SetText("Isotope\tmass\tspin\n1H\t1.0078\t1/2\n2H\t2.0141\t1\n"
                      "A long line that wraps at the edge of the text rectangle.");
        // Offset 8 is the "m" of "mass" and 30 falls before the "2" of "1/2", so the selection
        // spans tabs and a line feed.
        view->Select(8, 30);
        view->MakeFocus(true); // only the focus view highlights its selection
    });
    EXPECT_TRUE(MatchesTextGolden(Pixels(InWindow(scroll)), "textarea-selection"));
}

} // namespace
