#pragma once

#include "toolkit/interface/BWindow.h"

#include <memory>
#include <string>

class BButton;
class BInvoker;
class BTextView;

// A modal window with an icon for its type, a text and up to three buttons, the last
// one the default: Enter pushes it, Escape the cancelling button (the leftmost, unless a
// button has Escape as its shortcut). While it is up the application's other windows
// take no input. A system quit takes it down as its cancelling button would.
class BAlert : public BWindow {
public:
    BAlert(const char* title, const char* text, const char* button1, const char* button2 = nullptr,
           const char* button3 = nullptr, button_width width = B_WIDTH_AS_USUAL,
           button_spacing spacing = B_EVEN_SPACING, alert_type type = B_INFO_ALERT);
    ~BAlert() override;

    // Shows the alert, blocks until a button is pushed and returns its index 0 to 2;
    // the alert deletes itself. Safe to call from the application thread or any other
    // thread that is not a window's.
    int32 Go();
    // Shows the alert and returns at once; the pushed button's index is sent with the
    // invoker's message as "which". The alert takes ownership of `invoker`.
    status_t Go(BInvoker* invoker);

    void MessageReceived(BMessage* message) override;
    void GetAccessibleInfo(AccessibleInfo* info) const override;

    BButton* ButtonAt(int32 index) const;
    BTextView* TextView() const;
    void SetShortcut(int32 index, char key);

    alert_type Type() const;

private:
    class Background;
    class KeyFilter;
    struct Answer;

    void LayOut(const char* text);
    void FocusDefaultButton();
    void Finish(int32 index);
    // The button that Escape and a system quit push: -1 without buttons.
    int32 CancelIndex() const;
    void HoldQuit();

    alert_type fType;
    button_width fWidthMode;
    button_spacing fSpacing;
    Background* fBackground = nullptr;
    BTextView* fTextView = nullptr;
    BButton* fButtons[3] = {nullptr, nullptr, nullptr};
    char fShortcuts[3] = {0, 0, 0};
    int32 fButtonCount = 0;
    // Shared with a thread waiting in Go(), which outlives the alert.
    std::shared_ptr<Answer> fAnswer;
    std::unique_ptr<BInvoker> fInvoker; // for Go(BInvoker*)
    int fQuitHold = 0;
};
