#include "pages/DataBoxC.h"

#include "pages/TabViewC.h"

namespace {
constexpr const char* kLabel = "Atomic Data";
constexpr rgb_color kBoxColor = {221, 221, 221, 255};
} // namespace

DataBoxC::DataBoxC()
    : BBox(BRect(5, 370, 786, 548), "box", B_FOLLOW_LEFT | B_FOLLOW_TOP,
           B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_FANCY_BORDER),
      fChildrenAdded(false) {
    fTabView = new TabViewC();
    SetLabel(kLabel);
    SetViewColor(kBoxColor);
}

DataBoxC::~DataBoxC() {
    // Until the first attach the tab view is no child, so the view tree would not free it.
    if (!fChildrenAdded)
        delete fTabView;
}

void DataBoxC::AttachedToWindow() {
    if (!fChildrenAdded) {
        AddChild(fTabView);
        fChildrenAdded = true;
    }
    SetLabel(kLabel);
    SetViewColor(kBoxColor);
}

void DataBoxC::AllAttached() {}
