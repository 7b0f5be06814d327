#pragma once

#include "toolkit/interface/BWindow.h"

class BButton;
class BTabView;
class BTextView;

// One of each control, as the application arranges them: buttons in their states, a
// labelled box with string views, a plain box, a tab view with three pages, a text
// area in a scroll view, and a button that brings up an alert.
class DemoWindow : public BWindow {
public:
    static constexpr uint32 kShowAlert = FourCC("dAlr");
    static constexpr uint32 kAlertAnswered = FourCC("dAns");

    explicit DemoWindow(BPoint leftTop);
    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;

    BButton* AlertButton() const { return fAlertButton; }
    BTabView* Tabs() const { return fTabs; }
    BTextView* Text() const { return fText; }

private:
    BButton* fAlertButton = nullptr;
    BTabView* fTabs = nullptr;
    BTextView* fText = nullptr;
};
