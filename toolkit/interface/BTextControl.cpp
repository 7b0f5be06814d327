#include "toolkit/interface/BTextControl.h"

#include "toolkit/accessibility/AccessibleInfo.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/render/ClassicLook.h"
#include "toolkit/render/LookTable.h"
#include "toolkit/render/Painter.h"

#include <cmath>

namespace {

// The sunken bevel around the entry field, drawn by the control outside its text view.
constexpr float kFieldFrame = 2;

} // namespace

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {
    BRect bounds = Bounds();
    fDivider = label != nullptr && *label != '\0' ? std::floor(bounds.Width() / 2) : 0;
    // The entry stands right of the divider and inside the bevel, which leaves it two
    // pixels within the control's top and bottom edges.
    BRect entry(fDivider + kFieldFrame, kFieldFrame, bounds.right - kFieldFrame,
                bounds.bottom - kFieldFrame);
    fText =
        new BTextView(entry, "_input_", BRect(), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW);
    fText->SetEntryHost(this);
    fText->SetText(text);
    AddChild(fText);
}

BTextControl::~BTextControl() = default;

void BTextControl::AttachedToWindow() {
    BControl::AttachedToWindow();
    const LookTable& look = LookTable::Classic();
    fText->SetViewColor(IsEnabled() ? look.entryBackground : look.entryDisabledBackground);
}

BRect BTextControl::FieldFrame() const {
    return fText->Frame().InsetByCopy(-kFieldFrame, -kFieldFrame);
}

void BTextControl::Draw(BRect updateRect) {
    (void)updateRect;
    Painter* painter = RenderPainter();
    if (painter == nullptr)
        return;
    const LookTable& look = LookTable::Classic();
    BRect bounds = Bounds();

    const char* label = Label();
    if (label != nullptr && *label != '\0') {
        BFont font;
        GetFont(&font);
        font_height fh;
        font.GetHeight(&fh);
        float textHeight = std::ceil(fh.ascent + fh.descent);
        float baseline =
            bounds.top + std::floor((bounds.Height() + 1 - textHeight) / 2) + std::ceil(fh.ascent);
        float width = font.StringWidth(label);
        float x = 0;
        if (fLabelAlign == B_ALIGN_RIGHT)
            x = std::floor(fDivider - width);
        else if (fLabelAlign == B_ALIGN_CENTER)
            x = std::floor((fDivider - width) / 2);
        rgb_color color = IsEnabled() ? HighColor() : look.disabledText;
        painter->DrawString(label, BPoint(std::max(0.0f, x), baseline), font.RenderSpec(), color);
    }

    ClassicLook::TextFieldState state;
    state.enabled = IsEnabled();
    state.focused = fText->IsFocus();
    ClassicLook::DrawTextField(*painter, FieldFrame(), state);
}

void BTextControl::MouseDown(BPoint where) {
    (void)where;
    if (IsEnabled())
        fText->MakeFocus(true);
}

void BTextControl::MakeFocus(bool focus) {
    // The control takes the focus for its entry field, which is what keys go to.
    if (focus && !IsEnabled())
        return;
    bool arriving = focus && !fText->IsFocus();
    fText->MakeFocus(focus);
    // Arriving by keyboard navigation selects the whole text, so typing replaces it; a
    // click goes to the entry itself and places the caret instead.
    if (arriving && fText->IsFocus())
        fText->SelectAll();
}

void BTextControl::FrameResized(float newWidth, float newHeight) {
    BControl::FrameResized(newWidth, newHeight);
    Invalidate();
}

void BTextControl::SetLabel(const char* label) {
    BControl::SetLabel(label);
}

void BTextControl::SetEnabled(bool enabled) {
    if (enabled == IsEnabled())
        return;
    BControl::SetEnabled(enabled);
    if (!enabled && fText->IsFocus())
        fText->MakeFocus(false);
    fText->MakeEditable(enabled);
    fText->MakeSelectable(enabled);
    const LookTable& look = LookTable::Classic();
    fText->SetViewColor(enabled ? look.entryBackground : look.entryDisabledBackground);
    fText->Invalidate();
    Invalidate();
}

void BTextControl::MessageReceived(BMessage* message) {
    BControl::MessageReceived(message);
}

void BTextControl::SetText(const char* text) {
    fText->SetText(text);
    fChanged = false;
}

const char* BTextControl::Text() const {
    return fText->Text();
}

BTextView* BTextControl::TextView() const {
    return fText;
}

void BTextControl::SetDivider(float position) {
    float dx = position - fDivider;
    fDivider = position;
    if (dx != 0) {
        // The entry's right edge stays; its left edge follows the divider.
        fText->MoveBy(dx, 0);
        fText->ResizeBy(-dx, 0);
    }
    Invalidate();
}

float BTextControl::Divider() const {
    return fDivider;
}

void BTextControl::SetAlignment(alignment label, alignment text) {
    fText->SetAlignment(text);
    if (label == fLabelAlign)
        return;
    fLabelAlign = label;
    Invalidate();
}

void BTextControl::GetAlignment(alignment* label, alignment* text) const {
    if (label != nullptr)
        *label = fLabelAlign;
    if (text != nullptr)
        *text = fText->Alignment();
}

void BTextControl::SetModificationMessage(BMessage* message) {
    fModificationMessage.reset(message);
}

BMessage* BTextControl::ModificationMessage() const {
    return fModificationMessage.get();
}

void BTextControl::EntryCommitted() {
    fChanged = false;
    Invoke();
}

void BTextControl::EntryModified() {
    fChanged = true;
    if (fModificationMessage != nullptr)
        Invoke(fModificationMessage.get());
}

void BTextControl::EntryFocusChanged(bool focused) {
    Invalidate(FieldFrame());
    if (!focused && fChanged) {
        fChanged = false;
        Invoke();
    }
}

void BTextControl::EntryTabbed(const char* bytes, int32 numBytes) {
    // The window moves the focus on from the navigable view that has it, and that is the
    // control, not its entry: hand the focus to the control itself, then navigate.
    BView::MakeFocus(true);
    BView::KeyDown(bytes, numBytes);
}

// The entry field is one object with the label as its name; its text view is a part.
void BTextControl::GetAccessibleInfo(AccessibleInfo* info) const {
    info->role = AccessibleRole::Entry;
    info->name = Label();
    info->states = kAccessibleSingleLine;
    if (IsEnabled())
        info->states |= kAccessibleEnabled | kAccessibleSensitive;
    info->childrenArePrivate = true;
    if (fText == nullptr)
        return;
    if (fText->IsEditable())
        info->states |= kAccessibleEditable;
    if (fText->IsSelectable())
        info->states |= kAccessibleSelectableText;
    info->hasText = true;
    info->text.text = fText->Text();
    fText->GetSelection(&info->text.selectionStart, &info->text.selectionEnd);
    info->text.caret = info->text.selectionEnd;
}
