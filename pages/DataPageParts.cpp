/*
 * Makes the fields, captions and scrolled text areas of the data pages, and either hands a
 * finished set to its page or frees it. The functions keep no state between calls, and each object
 * they make is the caller's until it is added to a view.
 */
#include "pages/DataPageParts.h"

#include "elements/SelectionCode.h"
#include "kit/VEKFontAware.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/interface/BScrollView.h"
#include "toolkit/interface/BStringView.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

namespace {
constexpr uint32 kChildResizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr uint32 kChildFlags = B_WILL_DRAW | B_NAVIGABLE;
} // namespace

BTextControl* NewDataField(const DataFieldSpec& fieldSpec) {
    BMessage* message = new BMessage(SelectionCodeFor(kNoElementOrdinal));
    BTextControl* control = new BTextControl(fieldSpec.frame, "tc", fieldSpec.label, fieldSpec.text,
                                             message, kChildResizingMode, kChildFlags);
    control->SetDivider(fieldSpec.divider);
    VEKFontAware_BTextControl(control);
    return control;
}

BStringView* NewPageText(BRect frame, const char* text) {
    return new BStringView(frame, "StringView", text, kChildResizingMode, kChildFlags);
}

// The scroll view takes the text view as its target and child, so the caller adds or deletes only
// the scroll view; the pointer left in textView is for reaching the text.
BScrollView* NewTextArea(const TextAreaSpec& areaSpec, BTextView** textView) {
    *textView = new BTextView(areaSpec.frame, "View", areaSpec.textRect, B_FOLLOW_ALL_SIDES,
                              areaSpec.textViewFlags);
    return new BScrollView("View", *textView, kChildResizingMode, areaSpec.scrollViewFlags, false,
                           true, B_FANCY_BORDER);
}

void AddPageChildren(BView* page, std::span<BView* const> children) {
    for (BView* child : children)
        page->AddChild(child);
}

void DeleteUnaddedChildren(std::span<BView* const> children) {
    // No child may have a parent here, because the parent would delete it again.
    for (BView* child : children)
        delete child;
}
