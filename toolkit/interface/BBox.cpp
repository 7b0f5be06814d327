/*
 * Keeps a border style and a label and has ClassicLook paint them, asking for a redraw only when
 * one of them really changes. A flag beside the string keeps a null label apart from an empty one.
 */
#include "toolkit/interface/BBox.h"

#include "toolkit/accessibility/AccessibleInfo.h"

#include "toolkit/render/ClassicLook.h"
#include "toolkit/render/Painter.h"

BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
    : BView(frame, name, resizingMode, flags | B_WILL_DRAW), fBorder(border) {}

BBox::~BBox() = default;

void BBox::AttachedToWindow() {
    // Runs at each attach, so colours set on the box beforehand last only if it has no parent.
    if (BView* parent = Parent()) {
        SetViewColor(parent->ViewColor());
        SetLowColor(parent->ViewColor());
    }
    BView::AttachedToWindow();
}

void BBox::SetBorder(border_style border) {
    if (border == fBorder)
        return;
    fBorder = border;
    Invalidate();
}

border_style BBox::Border() const {
    return fBorder;
}

void BBox::SetLabel(const char* label) {
    bool hasLabel = label != nullptr;
    std::string text = hasLabel ? label : "";
    // Going from null to "" leaves the text equal but flips the flag, so it still counts as a
    // change.
    if (hasLabel == fHasLabel && text == fLabel)
        return;
    fHasLabel = hasLabel;
    fLabel = std::move(text);
    Invalidate();
}

const char* BBox::Label() const {
    return fHasLabel ? fLabel.c_str() : nullptr;
}

void BBox::Draw(BRect updateRect) {
    (void)updateRect;
    Painter* painter = RenderPainter();
    if (painter == nullptr)
        return;
    ClassicLook::BoxState state;
    state.border = fBorder;
    // Points into fLabel without copying, which holds because DrawBox runs before this method
    // returns.
    state.label = fHasLabel ? std::string_view(fLabel) : std::string_view();
    state.font = be_bold_font->RenderSpec();
    state.labelColor = HighColor();
    ClassicLook::DrawBox(*painter, Bounds(), state);
}

void BBox::GetAccessibleInfo(AccessibleInfo* info) const {
    info->role = AccessibleRole::Panel;
    info->name = fLabel;
}
