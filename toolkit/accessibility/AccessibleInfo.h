#pragma once

#include "toolkit/support/BRect.h"
#include "toolkit/support/SupportDefs.h"

#include <string>
#include <vector>

// What a window or a view tells assistive technology about itself, in the toolkit's
// own terms. The accessibility bridge translates it for the platform's services.

enum class AccessibleRole : uint8 {
    Application,
    Frame,   // a normal window
    Alert,   // a modal window that asks the user something
    Window,  // any other window (a bordered pop-up)
    ToolTip, // a pop-up that shows a hint
    Panel,   // a view that groups others
    PushButton,
    PageTabList,
    PageTab,
    Entry, // a one-line text field
    Text,  // a text area
    Label,
    ScrollPane,
    ScrollBar,
};

// States, as bits. The window fills in Showing, Visible and Focused for every view;
// a view sets the others that apply to it.
enum AccessibleState : uint32 {
    kAccessibleEnabled = 1u << 0,
    kAccessibleSensitive = 1u << 1,
    kAccessibleFocusable = 1u << 2,
    kAccessibleFocused = 1u << 3,
    kAccessibleShowing = 1u << 4,
    kAccessibleVisible = 1u << 5,
    kAccessibleEditable = 1u << 6,
    kAccessibleSingleLine = 1u << 7,
    kAccessibleMultiLine = 1u << 8,
    kAccessibleSelectable = 1u << 9,
    kAccessibleSelected = 1u << 10,
    kAccessibleSelectableText = 1u << 11,
    kAccessibleActive = 1u << 12,
    kAccessibleModal = 1u << 13,
    kAccessibleDefault = 1u << 14,
    kAccessiblePressed = 1u << 15,
    kAccessibleHorizontal = 1u << 16,
    kAccessibleVertical = 1u << 17,
};

// The text of a view that shows text; offsets are byte offsets into `text`.
struct AccessibleText {
    std::string text;
    int32 caret = 0;
    int32 selectionStart = 0; // equal to selectionEnd when nothing is selected
    int32 selectionEnd = 0;
};

// A part of a view that is not a view of its own, such as one tab of a tab view.
struct AccessibleItem {
    AccessibleRole role = AccessibleRole::Panel;
    std::string name;
    uint32 states = kAccessibleEnabled | kAccessibleSensitive;
    BRect frame; // in the view's coordinates
    std::vector<std::string> actions;
};

struct AccessibleInfo {
    AccessibleRole role = AccessibleRole::Panel;
    std::string name;
    std::string description;
    uint32 states = kAccessibleEnabled | kAccessibleSensitive;
    bool hasText = false;
    AccessibleText text;
    std::vector<std::string> actions;
    // Left out of the tree together with its child views.
    bool ignored = false;
    // The child views are parts of this view (an entry field's text view) and are not
    // shown on their own.
    bool childrenArePrivate = false;
    std::vector<AccessibleItem> items;
    // The item under which the child views stand (the selected tab holds the page);
    // -1: under the view itself.
    int32 childrenItem = -1;
    // The item that holds the focus when the view has it (the selected tab); -1: the
    // view itself.
    int32 focusItem = -1;
    // The child view that holds the focus when the view has it (a scroll view's text,
    // which is what a reader reads); null: the view itself.
    const void* focusChild = nullptr;
};

// How one object of a tree stands to another.
enum class AccessibleRelation : uint8 {
    LabelledBy,     // its name comes from the other, a label
    LabelFor,       // it is the label of the other
    DescribedBy,    // its description comes from the other
    DescriptionFor, // it is the description of the other
};
