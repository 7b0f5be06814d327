#include "app/ViewPTEC.h"

#include "pages/DataBoxC.h"
#include "panel/PSEBoxC.h"

namespace {
constexpr rgb_color kViewColor = {211, 211, 211, 255};
} // namespace

// The view is larger than the window's content area; both boxes lie inside the window.
ViewPTEC::ViewPTEC()
    : BView(BRect(0, 0, 850, 650), "View", B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE),
      fChildrenAdded(false) {
    fDataBox = new DataBoxC();
    fElementsBox = new PSEBoxC();
    SetViewColor(kViewColor);
}

ViewPTEC::~ViewPTEC() {
    // Until the first attach the boxes are no children, so the view tree would not free
    // them.
    if (!fChildrenAdded) {
        delete fDataBox;
        delete fElementsBox;
    }
}

void ViewPTEC::AttachedToWindow() {
    if (!fChildrenAdded) {
        AddChild(fDataBox);
        AddChild(fElementsBox);
        fChildrenAdded = true;
    }
    SetViewColor(kViewColor);
}

void ViewPTEC::AllAttached() {}
