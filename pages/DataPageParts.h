#pragma once

#include "toolkit/support/BRect.h"
#include "toolkit/support/SupportDefs.h"
#include "toolkit/support/rgb_color.h"

#include <span>

class BScrollView;
class BStringView;
class BTextControl;
class BTextView;
class BView;

// The pieces every data page is built from. Each page keeps its own table of frames,
// labels and dividers; these functions only make the objects the same way for all.

// The light grey of every page and of the tab view.
constexpr rgb_color kDataPageColor = {211, 211, 211, 255};

// A data field as the pages lay one out.
struct DataFieldSpec {
    BRect frame;
    const char* label;
    const char* text; // initial text, or null for none
    float divider;
};

// A text area: the text view and the scroll view that is built around it.
struct TextAreaSpec {
    BRect frame;
    BRect textRect;
    uint32 textViewFlags;
    uint32 scrollViewFlags;
};

// Makes the control with its "bx00" message, sets its divider and fits it to its font.
BTextControl* NewDataField(const DataFieldSpec& fieldSpec);

// A unit label or caption.
BStringView* NewPageText(BRect frame, const char* text);

// Makes the text view, then the scroll view that holds it; returns the scroll view.
BScrollView* NewTextArea(const TextAreaSpec& areaSpec, BTextView** textView);

// Adds the children to the page in the given order.
void AddPageChildren(BView* page, std::span<BView* const> children);

// Deletes children that were never added to a page: a page destroyed before its first
// attach would otherwise leak them.
void DeleteUnaddedChildren(std::span<BView* const> children);
