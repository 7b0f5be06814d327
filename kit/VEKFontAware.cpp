#include "kit/VEKFontAware.h"

#include "toolkit/interface/BFont.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

namespace {
constexpr float kLabelPadding = 10;
constexpr float kMinimumEntryWidth = 40;
constexpr float kEntryNarrowing = 5;
constexpr float kEntryLift = 2;
} // namespace

void VEKFontAware_BTextControl(BTextControl* control) {
    // Divider: never smaller, but wide enough for the label.
    float divider = control->Divider();
    const char* label = control->Label();
    const float labelWidth = control->StringWidth(label != nullptr ? label : "") + kLabelPadding;
    if (labelWidth > divider) {
        control->SetDivider(labelWidth);
        divider = labelWidth;
    }

    // Width: the entry part keeps a usable width.
    const float frameWidth = control->Frame().Width();
    if (frameWidth - divider < kMinimumEntryWidth)
        control->ResizeBy(kMinimumEntryWidth - (frameWidth - divider), 0);

    // Height: tall enough for the font's ascent and descent; the text view's height is
    // taken before the control changes so the centring below uses the old one.
    font_height height;
    control->GetFontHeight(&height);
    BTextView* textView = control->TextView();
    const float textHeight = textView->Frame().Height();
    const float fontHeight = height.ascent + height.descent;
    if (fontHeight > control->Bounds().Height())
        control->ResizeTo(control->Bounds().Width(), fontHeight);

    // Entry field: centred vertically, then lifted and narrowed.
    const float controlHeight = control->Bounds().Height();
    textView->MoveBy(0, (controlHeight - textHeight) * 0.5f - kEntryLift);
    textView->ResizeBy(-kEntryNarrowing, 0);
}
