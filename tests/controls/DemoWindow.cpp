/*
 * A window is filled with sample controls in its constructor, before it is shown, and afterwards
 * it reacts to one button and to being closed. The views form a tree under one background view,
 * and positions are relative to the parent. The About button sends a message to the window, which
 * opens an alert; the alert's answer returns as another message. Closing the window also asks the
 * application to quit.
 */
#include "tests/controls/DemoWindow.h"

#include "toolkit/app/BApplication.h"
#include "toolkit/app/BInvoker.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/interface/BAlert.h"
#include "toolkit/interface/BBox.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BScrollBar.h"
#include "toolkit/interface/BScrollView.h"
#include "toolkit/interface/BStringView.h"
#include "toolkit/interface/BTab.h"
#include "toolkit/interface/BTabView.h"
#include "toolkit/interface/BTextView.h"

#include <string>

namespace {

// MessageReceived has no case for this code, so pushing these buttons passes through to BWindow.
constexpr uint32 kPlainPush = FourCC("dPsh");

const char* const kText =
    "A text area in a scroll view with a fancy border. It holds more lines than it "
    "shows, so the scroll bar has a thumb to drag.\n\nSecond paragraph.\nThird line.\n"
    "Fourth line.\nFifth line.\nSixth line.\nSeventh line.\nEighth line.";

// Returns a page that is not attached yet; the caller hands it to the tab view.
BView* MakePage(const char* name, const char* caption) {
    auto* page = new BView(BRect(5, 5, 763, 125), name, B_FOLLOW_LEFT | B_FOLLOW_TOP,
                           B_WILL_DRAW | B_NAVIGABLE);
    // Set before the page is attached, so that the caption can take over this colour when it joins
    // a window.
    page->SetViewColor(211, 211, 211);
    page->AddChild(new BStringView(BRect(0, 2, 300, 16), "StringView", caption));
    return page;
}

} // namespace

// Edges are inclusive, so adding 799 and 459 gives a window of 800 by 460 pixels.
DemoWindow::DemoWindow(BPoint leftTop)
    : BWindow(BRect(leftTop.x, leftTop.y, leftTop.x + 799, leftTop.y + 459), "Controls",
              B_TITLED_WINDOW, B_NOT_RESIZABLE | B_QUIT_ON_WINDOW_CLOSE) {
    // Follows all sides and starts at the window's origin, so positions given to its children are
    // also window coordinates.
    auto* top = new BView(Bounds(), "top", B_FOLLOW_ALL, B_WILL_DRAW);
    AddChild(top);

    // Buttons in their states.
    auto* buttons = new BBox(BRect(5, 5, 395, 95), "buttons");
    buttons->SetLabel("Buttons");
    top->AddChild(buttons);
    buttons->AddChild(
        new BButton(BRect(10, 20, 85, 44), "Button", "Plain", new BMessage(kPlainPush)));
    auto* def = new BButton(BRect(95, 20, 170, 44), "Button", "Default", new BMessage(kPlainPush));
    def->MakeDefault(true);
    buttons->AddChild(def);
    auto* disabled =
        new BButton(BRect(180, 20, 255, 44), "Button", "Disabled", new BMessage(kPlainPush));
    disabled->SetEnabled(false);
    buttons->AddChild(disabled);
    auto* element = new BButton(BRect(265, 20, 290, 45), "Button", "He", new BMessage(kPlainPush));
    element->SetHighColor(255, 255, 255);
    buttons->AddChild(element);
    // Kept in a member because the screenshot run clicks this button through AlertButton().
    fAlertButton =
        new BButton(BRect(300, 20, 380, 44), "Button", "About", new BMessage(kShowAlert));
    buttons->AddChild(fAlertButton);
    buttons->AddChild(new BStringView(BRect(10, 55, 380, 68), "StringView",
                                      "A string view: one line, default colours."));
    auto* right = new BStringView(BRect(10, 70, 380, 84), "StringView", "Aligned right");
    right->SetAlignment(B_ALIGN_RIGHT);
    buttons->AddChild(right);

    // Box border styles.
    auto* plain = new BBox(BRect(405, 5, 595, 95), "plain", B_FOLLOW_LEFT | B_FOLLOW_TOP,
                           B_WILL_DRAW, B_PLAIN_BORDER);
    plain->SetLabel("Plain border");
    top->AddChild(plain);
    auto* none = new BBox(BRect(605, 5, 795, 95), "none", B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW,
                          B_NO_BORDER);
    none->SetLabel("No border");
    top->AddChild(none);
    none->AddChild(new BStringView(BRect(10, 30, 180, 44), "StringView", "Centred text"));
    // The string view is the box's only child, which the index and the cast rely on. A child of
    // another type added before it would make the cast wrong.
    static_cast<BStringView*>(none->ChildAt(0))->SetAlignment(B_ALIGN_CENTER);

    // The data box arrangement: a box holding a tab view of 770 x 154.
    auto* data = new BBox(BRect(5, 100, 786, 278), "box");
    data->SetLabel("Atomic Data");
    data->SetViewColor(221, 221, 221);
    top->AddChild(data);
    fTabs = new BTabView(BRect(5, 15, 775, 169), "View", B_WIDTH_AS_USUAL,
                         B_FOLLOW_LEFT | B_FOLLOW_TOP);
    BView* general = MakePage("General", "The first page: its tab is selected at start.");
    BRect textFrame(350, 25, 735, 115);
    // The second rectangle is the text area in the view's own coordinates. It is as wide as the
    // view, from 0 to 385.
    fText = new BTextView(textFrame, "View", BRect(0, 0, 385, 80), B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    fText->SetText(kText);
    // The text view is given to the scroll view and not added to the page itself. The two flags
    // ask for no horizontal bar and a vertical one.
    general->AddChild(new BScrollView("View", fText, B_FOLLOW_LEFT | B_FOLLOW_TOP,
                                      B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE, false, true,
                                      B_FANCY_BORDER));
    // The order of the AddTab calls fixes the page numbers: 0 here, then 1 and 2. The demo's --tab
    // option counts the same way.
    fTabs->AddTab(general, new BTab());
    fTabs->AddTab(MakePage("Physical", "The second page."), new BTab());
    fTabs->AddTab(MakePage("Thermodynamical", "The third page."), new BTab());
    fTabs->SetViewColor(211, 211, 211);
    data->AddChild(fTabs);

    // A scroll view with both bars and a plain border, around a plain view.
    auto* area = new BView(BRect(10, 300, 250, 420), "area", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    area->SetViewColor(255, 255, 255);
    auto* scroll = new BScrollView("scroll", area, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW, true,
                                   true, B_PLAIN_BORDER);
    // A plain view has no text from which the bars could be set up, so range and thumb size are
    // given by hand.
    scroll->ScrollBar(B_VERTICAL)->SetRange(0, 300);
    scroll->ScrollBar(B_VERTICAL)->SetProportion(0.3f);
    scroll->ScrollBar(B_HORIZONTAL)->SetRange(0, 100);
    scroll->ScrollBar(B_HORIZONTAL)->SetProportion(0.7f);
    top->AddChild(scroll);
}

void DemoWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kShowAlert: {
        // From a window thread the asynchronous form keeps this window drawing.
        auto* alert = new BAlert(
            "About", "Atomarium's controls.\n\nOne of each, in the classic look.", "Cancel",
            "Thanks...", nullptr, B_WIDTH_AS_USUAL, B_EVEN_SPACING, B_INFO_ALERT);
        // Index 0 is the first button, Cancel, so Escape gives the same answer as clicking it.
        alert->SetShortcut(0, B_ESCAPE);
        // With an invoker, Go returns without waiting, and the answer comes later as
        // kAlertAnswered to this window.
        alert->Go(new BInvoker(new BMessage(kAlertAnswered), this));
        break;
    }
    // The answer needs no action; the case keeps it from being passed to BWindow.
    case kAlertAnswered:
        break;
    default:
        BWindow::MessageReceived(message);
    }
}

bool DemoWindow::QuitRequested() {
    // The quit request is posted, not handled here, so this call can finish first. The check
    // allows for a window closed when no application object exists.
    if (be_app != nullptr)
        be_app->PostMessage(B_QUIT_REQUESTED);
    // True lets the window close.
    return true;
}
