/*
 * Shows one piece of text in the view's font, high colour and alignment. The setters store a
 * changed value and invalidate, and Draw hands the current state to ClassicLook. The same text is
 * given to accessibility clients.
 */
#include "toolkit/interface/BStringView.h"

#include "toolkit/accessibility/AccessibleInfo.h"

#include "toolkit/render/ClassicLook.h"
#include "toolkit/render/Painter.h"

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags | B_WILL_DRAW), fText(text != nullptr ? text : "") {}

BStringView::~BStringView() = default;

void BStringView::AttachedToWindow() {
    // The text stands on whatever it is placed on.
    if (BView* parent = Parent()) {
        // Done on attaching because the parent is not known in the constructor. Colours set before
        // this are overwritten when there is a parent.
        SetViewColor(parent->ViewColor());
        SetLowColor(parent->ViewColor());
    }
    BView::AttachedToWindow();
}

void BStringView::SetText(const char* text) {
    // Null counts as empty text, for which Draw paints nothing.
    std::string value = text != nullptr ? text : "";
    if (value == fText)
        return;
    fText = std::move(value);
    Invalidate();
}

const char* BStringView::Text() const {
    return fText.c_str();
}

void BStringView::SetAlignment(alignment flag) {
    if (flag == fAlignment)
        return;
    fAlignment = flag;
    Invalidate();
}

alignment BStringView::Alignment() const {
    return fAlignment;
}

void BStringView::Draw(BRect updateRect) {
    (void)updateRect;
    Painter* painter = RenderPainter();
    if (painter == nullptr || fText.empty())
        return;
    BFont font;
    GetFont(&font);
    ClassicLook::DrawStringViewText(*painter, Bounds(), fText, font.RenderSpec(), HighColor(),
                                    fAlignment);
}

void BStringView::GetAccessibleInfo(AccessibleInfo* info) const {
    info->role = AccessibleRole::Label;
    // The text serves as both the accessible name and the readable content.
    info->name = fText;
    info->hasText = true;
    info->text.text = fText;
}
