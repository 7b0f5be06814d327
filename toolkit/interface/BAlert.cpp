#include "toolkit/interface/BAlert.h"

#include "toolkit/accessibility/AccessibleInfo.h"
#include "toolkit/app/BInvoker.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/app/BMessageFilter.h"
#include "toolkit/app/BMessenger.h"
#include "toolkit/app/SystemQuit.h"
#include "toolkit/display/Display.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/kernel/IdleTracker.h"
#include "toolkit/kernel/Thread.h"
#include "toolkit/render/ClassicLook.h"
#include "toolkit/render/Painter.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

constexpr uint32 kButtonPushed = FourCC("_ALB");
// Takes the alert down as its cancelling button would (a quit that must not wait).
constexpr uint32 kCancel = FourCC("_ALC");

// Layout of the alert, in pixels; the stripe, the icon and the text's left edge are the
// look's.
constexpr float kMargin = 10;           // around the text and the buttons
constexpr float kTextWidth = 250;       // the widest a line of text may be
constexpr float kButtonGap = 9;         // between two buttons
constexpr float kOffsetGap = 40;        // B_OFFSET_SPACING: extra space after button 1
constexpr float kMinButtonWidth = 75;   // B_WIDTH_AS_USUAL
constexpr float kDefaultFrameExtra = 3; // room for the default button's thicker frame
constexpr float kMinWidth = 310;

} // namespace

// What Go() waits for: the pushed button's index, or -1 when the alert went away
// without an answer.
struct BAlert::Answer {
    std::mutex lock;
    std::condition_variable done;
    bool answered = false;
    int32 index = -1;
};

// The alert's whole content area: the panel colour, and the stripe with the icon.
class BAlert::Background : public BView {
public:
    Background(BRect frame, BAlert* alert)
        : BView(frame, "_background_", B_FOLLOW_ALL, B_WILL_DRAW), fAlert(alert) {}
    void Draw(BRect updateRect) override;

private:
    BAlert* fAlert;
};

// Pushes a button whose shortcut key was typed, and the cancelling button on Escape.
class BAlert::KeyFilter : public BMessageFilter {
public:
    explicit KeyFilter(BAlert* alert) : BMessageFilter(B_KEY_DOWN), fAlert(alert) {}

    filter_result Filter(BMessage* message, BHandler** target) override {
        (void)target;
        const char* bytes = nullptr;
        if (message->FindString("bytes", &bytes) != B_OK || bytes == nullptr || bytes[0] == 0 ||
            bytes[1] != 0)
            return B_DISPATCH_MESSAGE;
        for (int32 i = 0; i < fAlert->fButtonCount; i++) {
            if (fAlert->fShortcuts[i] != 0 && fAlert->fShortcuts[i] == bytes[0]) {
                fAlert->fButtons[i]->Invoke();
                return B_SKIP_MESSAGE;
            }
        }
        if (bytes[0] == B_ESCAPE) {
            const int32 cancel = fAlert->CancelIndex();
            if (cancel >= 0 && fAlert->fButtons[cancel]->IsEnabled())
                fAlert->fButtons[cancel]->Invoke();
            return B_SKIP_MESSAGE;
        }
        return B_DISPATCH_MESSAGE;
    }

private:
    BAlert* fAlert;
};

BAlert::BAlert(const char* title, const char* text, const char* button1, const char* button2,
               const char* button3, button_width width, button_spacing spacing, alert_type type)
    : BWindow(BRect(0, 0, kMinWidth - 1, 99), title, B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
              B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE |
                  B_ASYNCHRONOUS_CONTROLS),
      fType(type), fWidthMode(width), fSpacing(spacing) {
    const char* labels[3] = {button1, button2, button3};
    // Buttons are taken in order; a missing one ends the row.
    for (int32 i = 0; i < 3 && labels[i] != nullptr; i++) {
        auto* message = new BMessage(kButtonPushed);
        message->AddInt32("which", i);
        fButtons[i] = new BButton(BRect(0, 0, kMinButtonWidth - 1, 19), "_button_", labels[i],
                                  message, B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
        fButtonCount = i + 1;
    }
    LayOut(text);
    AddCommonFilter(new KeyFilter(this));
}

BAlert::~BAlert() {
    if (fQuitHold != 0)
        SystemQuit::RemoveHold(fQuitHold);
    if (fAnswer) {
        std::lock_guard<std::mutex> hold(fAnswer->lock);
        if (!fAnswer->answered) {
            fAnswer->answered = true;
            fAnswer->index = -1;
            fAnswer->done.notify_all();
        }
    }
}

void BAlert::LayOut(const char* text) {
    // The buttons' sizes come first: they fix the alert's least width.
    font_height fh;
    be_plain_font->GetHeight(&fh);
    FontChoice font = be_plain_font->RenderSpec();
    float buttonHeight = ClassicLook::ButtonPreferredHeight(font) + 1;
    float widths[3] = {0, 0, 0};
    float widest = 0;
    for (int32 i = 0; i < fButtonCount; i++) {
        widths[i] = std::ceil(ClassicLook::ButtonPreferredWidth(fButtons[i]->Label(), font)) + 1;
        if (fWidthMode == B_WIDTH_AS_USUAL)
            widths[i] = std::max(widths[i], kMinButtonWidth);
        widest = std::max(widest, widths[i]);
    }
    if (fWidthMode == B_WIDTH_FROM_WIDEST) {
        for (int32 i = 0; i < fButtonCount; i++)
            widths[i] = widest;
    }
    float rowWidth = 0;
    for (int32 i = 0; i < fButtonCount; i++)
        rowWidth += widths[i] + (i > 0 ? kButtonGap : 0);
    if (fSpacing == B_OFFSET_SPACING && fButtonCount > 1)
        rowWidth += kOffsetGap;
    rowWidth += kDefaultFrameExtra;

    const LookTable& look = ClassicLook::Table();
    const float textLeft = look.alertTextLeft;
    float width = std::max(kMinWidth, textLeft + rowWidth + kMargin);
    float textWidth = std::min(kTextWidth, width - textLeft - kMargin);
    textWidth = std::max(textWidth, width - textLeft - kMargin);

    // The text: wrapped at the text width, as high as its lines.
    BRect textFrame(textLeft, kMargin, textLeft + textWidth - 1, kMargin + 15);
    fTextView =
        new BTextView(textFrame, "_tv_", textFrame.OffsetToCopy(0, 0), B_FOLLOW_ALL, B_WILL_DRAW);
    fTextView->MakeEditable(false);
    fTextView->MakeSelectable(false);
    fTextView->SetWordWrap(true);
    fTextView->SetText(text != nullptr ? text : "");
    float textHeight =
        std::max(fTextView->TextHeight(0, fTextView->CountLines() - 1), fh.ascent + fh.descent);
    textHeight = std::ceil(textHeight);
    fTextView->ResizeTo(textWidth - 1, textHeight - 1);
    fTextView->SetTextRect(BRect(0, 0, textWidth - 1, textHeight - 1));

    // The icon needs its square as well.
    float contentBottom = std::max(kMargin + textHeight, look.alertIconTop + look.alertIconSize);
    float height = contentBottom + kMargin + buttonHeight + kDefaultFrameExtra + kMargin;

    ResizeTo(width - 1, height - 1);
    fBackground = new Background(BRect(0, 0, width - 1, height - 1), this);
    AddChild(fBackground);
    fTextView->SetViewColor(fBackground->ViewColor());
    fBackground->AddChild(fTextView);

    // Buttons from the right edge leftwards; the last is the default.
    float right = width - 1 - kMargin - kDefaultFrameExtra;
    float bottom = height - 1 - kMargin - kDefaultFrameExtra;
    for (int32 i = fButtonCount - 1; i >= 0; i--) {
        BButton* button = fButtons[i];
        button->ResizeTo(widths[i] - 1, buttonHeight - 1);
        button->MoveTo(right - (widths[i] - 1), bottom - (buttonHeight - 1));
        fBackground->AddChild(button);
        right -= widths[i] + kButtonGap;
        if (i == 1 && fSpacing == B_OFFSET_SPACING)
            right -= kOffsetGap;
    }
    if (fButtonCount > 0)
        fButtons[fButtonCount - 1]->MakeDefault(true);

    // Centred on the screen, a little above the middle as dialogs usually stand.
    Display* display = Display::Current();
    BRect screen = display != nullptr ? display->ScreenFrame() : BRect(0, 0, 1023, 767);
    float left = std::floor(screen.left + (screen.Width() - (width - 1)) / 2);
    float top = std::floor(screen.top + (screen.Height() - (height - 1)) / 3);
    MoveTo(left, top);
}

int32 BAlert::Go() {
    auto answer = std::make_shared<Answer>();
    if (Lock()) {
        fAnswer = answer;
        FocusDefaultButton();
        Show();
        HoldQuit();
        Unlock();
    }
    // The alert runs on its own thread; the caller waits here without any lock of the
    // alert's, so nothing the alert does can be held up by this thread. The caller's own
    // looper, if it has one, stays locked and its queue waits, as it does in any handler.
    // The message that looper is handling counts as pending work; while it waits only for
    // the user, it gives that count back, so that whoever waits for the program to settle
    // (a test, a screenshot tool) sees the alert drawn and idle.
    bool inLooper = BLooper::LooperForThread(find_thread(nullptr)) != nullptr;
    if (inLooper)
        IdleTracker::Default().End();
    {
        std::unique_lock<std::mutex> hold(answer->lock);
        answer->done.wait(hold, [&] { return answer->answered; });
    }
    if (inLooper)
        IdleTracker::Default().Begin();
    return answer->index;
}

status_t BAlert::Go(BInvoker* invoker) {
    if (!Lock())
        return B_ERROR;
    fInvoker.reset(invoker);
    FocusDefaultButton();
    Show();
    HoldQuit();
    Unlock();
    return B_OK;
}

int32 BAlert::CancelIndex() const {
    // A button that Escape was given to cancels; otherwise the leftmost, which is the
    // only one of an alert with a single button.
    for (int32 i = 0; i < fButtonCount; i++) {
        if (fShortcuts[i] == B_ESCAPE)
            return i;
    }
    return fButtonCount > 0 ? 0 : -1;
}

void BAlert::HoldQuit() {
    if (fQuitHold != 0)
        return;
    // A system quit must not wait for the user: it takes the alert down as its
    // cancelling button would. The messenger fails quietly once the alert has gone.
    const BMessenger self(nullptr, this);
    fQuitHold = SystemQuit::AddHold([self] { self.SendMessage(kCancel); });
}

void BAlert::Finish(int32 index) {
    if (fInvoker != nullptr) {
        if (BMessage* model = fInvoker->Message()) {
            BMessage copy(*model);
            copy.AddInt32("which", index);
            fInvoker->Invoke(&copy);
        }
    }
    if (fAnswer) {
        std::lock_guard<std::mutex> hold(fAnswer->lock);
        fAnswer->answered = true;
        fAnswer->index = index;
        fAnswer->done.notify_all();
    }
    Quit();
}

void BAlert::MessageReceived(BMessage* message) {
    if (message->what == kCancel) {
        Finish(CancelIndex());
        return;
    }
    if (message->what == kButtonPushed) {
        int32 index = -1;
        if (message->FindInt32("which", &index) == B_OK && index >= 0 && index < fButtonCount) {
            Finish(index);
            return;
        }
    }
    BWindow::MessageReceived(message);
}

BButton* BAlert::ButtonAt(int32 index) const {
    if (index < 0 || index >= fButtonCount)
        return nullptr;
    return fButtons[index];
}

BTextView* BAlert::TextView() const {
    return fTextView;
}

void BAlert::SetShortcut(int32 index, char key) {
    if (index >= 0 && index < fButtonCount)
        fShortcuts[index] = key;
}

alert_type BAlert::Type() const {
    return fType;
}

void BAlert::Background::Draw(BRect updateRect) {
    (void)updateRect;
    Painter* painter = RenderPainter();
    if (painter == nullptr)
        return;
    ClassicLook::DrawAlertStripe(*painter, Bounds(), fAlert->fType);
    ClassicLook::DrawAlertIcon(*painter, ClassicLook::AlertIconFrame(Bounds()), fAlert->fType);
    // The display gives a modal window no frame of its own (nor does a desktop without
    // a window manager), so the alert outlines itself to stand out from the window
    // beneath it.
    painter->StrokeRect(Bounds(), ClassicLook::Table().outline);
}

// An alert is read out by its text when it has no title, and by its title and then its
// text when it has one: the text is said once either way.
void BAlert::GetAccessibleInfo(AccessibleInfo* info) const {
    BWindow::GetAccessibleInfo(info);
    info->role = AccessibleRole::Alert;
    const char* text = fTextView != nullptr ? fTextView->Text() : "";
    if (info->name.empty())
        info->name = text;
    else
        info->description = text;
}

void BAlert::FocusDefaultButton() {
    // The last button is the default one; Space and Enter push it from the start.
    if (fButtonCount > 0 && fButtons[fButtonCount - 1] != nullptr)
        fButtons[fButtonCount - 1]->MakeFocus(true);
}
