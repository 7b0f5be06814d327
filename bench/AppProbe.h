#pragma once

#include "elements/RecordField.h"

#include "toolkit/support/BPoint.h"

#include <array>
#include <map>
#include <string>

class BTextView;
class BView;
class WindowPTEC;
struct ElementRecord;

// Reads the application's data pages the way a user does: by page, label and area,
// not through the window's own references, so a wrong reference shows up as a
// mismatch. Every function needs the main window locked.
class AppProbe {
public:
    using Texts = std::array<std::string, kRecordFieldCount>;

    // The page shown under tab `pageIndex`; null when there is none.
    static BView* Page(WindowPTEC* window, int pageIndex);
    // The text view that shows a record field's target: a data field's entry or a text
    // area's view; null when the page lacks it.
    static BTextView* TargetView(WindowPTEC* window, RecordField field);
    // The texts of all 26 targets, in record order ("<missing>" for a target not found).
    static Texts TargetTexts(WindowPTEC* window);
    // The record's texts in the same order.
    static Texts RecordTexts(const ElementRecord& record);
    // The record field whose target's text view is `view`; false when it is none.
    static bool FieldOfView(WindowPTEC* window, const BView* view, RecordField* field);
    // The index of the selected tab, -1 when none.
    static int SelectedTab(WindowPTEC* window);

    // Two neighbouring screen points on the panel's own background, where no child view
    // is: a move to the first enters the panel, a move to the second is inside it.
    static bool PanelSpots(WindowPTEC* window, BPoint* first, BPoint* second);
    // The screen centre of each element button, by element ordinal (1 to 112), read
    // from the selection codes the buttons carry.
    static std::map<int, BPoint> ElementButtons(WindowPTEC* window);
    // The screen centre of the panel's "About" button; false when there is none.
    static bool AboutButton(WindowPTEC* window, BPoint* centre);
};

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points
// past U+10FFFF).
bool IsValidUtf8(const std::string& text);
