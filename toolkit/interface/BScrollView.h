#pragma once

#include "toolkit/interface/BView.h"

class BScrollBar;

// A frame around a target view with scroll bars beside it. Built around a target, it
// takes the target's place (its frame grows by the border and the bars) and holds
// the target as its child.
class BScrollView : public BView {
public:
    BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                uint32 flags = 0, bool horizontal = false, bool vertical = false,
                border_style border = B_FANCY_BORDER);
    ~BScrollView() override;

    void Draw(BRect updateRect) override;
    // With the focus, the arrows up and down, the page keys, Home and End (with or
    // without Ctrl) scroll the target.
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MessageReceived(BMessage* message) override;
    void GetAccessibleInfo(AccessibleInfo* info) const override;

    BScrollBar* ScrollBar(orientation direction) const;
    BView* Target() const;
    void SetBorder(border_style border);
    border_style Border() const;

    // The width of each border style's frame, in pixels on every side.
    static float BorderSize(border_style border);

protected:
    // The border shows the focus, the scroll view's own or its target's.
    bool DrawsFocusMarkFor(const BView* view) const override;

private:
    static BRect FrameAround(BView* target, bool horizontal, bool vertical, border_style border);
    void LayOut();

    BView* fTarget = nullptr;
    BScrollBar* fHorizontal = nullptr;
    BScrollBar* fVertical = nullptr;
    border_style fBorder;
};
