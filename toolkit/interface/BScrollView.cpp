#include "toolkit/interface/BScrollView.h"

#include "toolkit/accessibility/AccessibleInfo.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/interface/BScrollBar.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/interface/KeyScrolling.h"
#include "toolkit/render/ClassicLook.h"
#include "toolkit/render/Painter.h"

float BScrollView::BorderSize(border_style border) {
    return ClassicLook::ScrollViewBorderSize(border);
}

BRect BScrollView::FrameAround(BView* target, bool horizontal, bool vertical, border_style border) {
    BRect frame = target != nullptr ? target->Frame() : BRect(0, 0, 0, 0);
    float size = BorderSize(border);
    frame.InsetBy(-size, -size);
    if (vertical)
        frame.right += B_V_SCROLL_BAR_WIDTH;
    if (horizontal)
        frame.bottom += B_H_SCROLL_BAR_HEIGHT;
    return frame;
}

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
                         bool horizontal, bool vertical, border_style border)
    : BView(FrameAround(target, horizontal, vertical, border), name, resizingMode,
            flags | B_WILL_DRAW),
      fTarget(target), fBorder(border) {
    if (fTarget != nullptr) {
        // The scroll view takes the target's place; if the target was already in a
        // tree, it leaves it for its new parent.
        if (fTarget->Parent() != nullptr)
            fTarget->RemoveSelf();
        AddChild(fTarget);
    }
    // The bars' frames are set by LayOut; the target's size fixes them.
    if (vertical) {
        fVertical = new BScrollBar(BRect(0, 0, B_V_SCROLL_BAR_WIDTH - 1, 16), "_VSB_", fTarget, 0,
                                   0, B_VERTICAL);
        AddChild(fVertical);
    }
    if (horizontal) {
        fHorizontal = new BScrollBar(BRect(0, 0, 16, B_H_SCROLL_BAR_HEIGHT - 1), "_HSB_", fTarget,
                                     0, 0, B_HORIZONTAL);
        AddChild(fHorizontal);
    }
    LayOut();
}

BScrollView::~BScrollView() = default;

void BScrollView::LayOut() {
    float size = BorderSize(fBorder);
    BRect bounds = Bounds();
    // The inner area is what the frame leaves; the bars take the right and bottom
    // strips of it and the target the rest.
    BRect inner(bounds.left + size, bounds.top + size, bounds.right - size, bounds.bottom - size);
    BRect content = inner;
    if (fVertical != nullptr)
        content.right -= B_V_SCROLL_BAR_WIDTH;
    if (fHorizontal != nullptr)
        content.bottom -= B_H_SCROLL_BAR_HEIGHT;
    if (fTarget != nullptr) {
        fTarget->MoveTo(content.left, content.top);
        fTarget->ResizeTo(content.Width(), content.Height());
    }
    if (fVertical != nullptr) {
        fVertical->MoveTo(content.right + 1, content.top);
        fVertical->ResizeTo(B_V_SCROLL_BAR_WIDTH - 1, content.Height());
    }
    if (fHorizontal != nullptr) {
        fHorizontal->MoveTo(content.left, content.bottom + 1);
        fHorizontal->ResizeTo(content.Width(), B_H_SCROLL_BAR_HEIGHT - 1);
    }
}

BScrollBar* BScrollView::ScrollBar(orientation direction) const {
    return direction == B_VERTICAL ? fVertical : fHorizontal;
}

BView* BScrollView::Target() const {
    return fTarget;
}

void BScrollView::SetBorder(border_style border) {
    if (border == fBorder)
        return;
    // The outer frame stays where it is: the target and the bars grow or shrink.
    fBorder = border;
    LayOut();
    Invalidate();
}

border_style BScrollView::Border() const {
    return fBorder;
}

void BScrollView::MessageReceived(BMessage* message) {
    if (message->what == B_MOUSE_WHEEL_CHANGED) {
        BScrollBar* bar = fVertical != nullptr ? fVertical : fHorizontal;
        if (bar != nullptr) {
            bar->MessageReceived(message);
            return;
        }
    }
    BView::MessageReceived(message);
}

void BScrollView::KeyDown(const char* bytes, int32 numBytes) {
    BScrollBar* bar = fVertical != nullptr ? fVertical : fHorizontal;
    BMessage* current = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
    const uint32 modifiers = current != nullptr ? uint32(current->GetInt32("modifiers")) : 0;
    if (KeyScrolling::Scroll(bar, bytes, numBytes, modifiers))
        return;
    BView::KeyDown(bytes, numBytes);
}

bool BScrollView::DrawsFocusMarkFor(const BView* view) const {
    return view == this || (view != nullptr && view == fTarget);
}

void BScrollView::Draw(BRect updateRect) {
    (void)updateRect;
    Painter* painter = RenderPainter();
    if (painter == nullptr)
        return;
    // A focus change of the target invalidates this view too (see BView::MakeFocus).
    const bool focused = IsFocus() || (fTarget != nullptr && fTarget->IsFocus());
    ClassicLook::DrawScrollViewBorder(*painter, Bounds(), fBorder, focused);
}

void BScrollView::GetAccessibleInfo(AccessibleInfo* info) const {
    info->role = AccessibleRole::ScrollPane;
    info->focusChild = fTarget;
}
