/*
 * Counts a view's attach and detach hooks and hands its child over on the first attach.
 */
#include "tests/controls/RecordingPage.h"

#include "toolkit/interface/BStringView.h"

RecordingPage::RecordingPage(const char* name, std::atomic<int>* destroyed)
    : BView(BRect(5, 5, 763, 125), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE),
      field(new BStringView(BRect(0, 2, 200, 16), "field", name)), fDestroyed(destroyed) {
    SetViewColor(211, 211, 211);
}

RecordingPage::~RecordingPage() {
    // Never added: the page still owns it.
    if (!childrenAdded)
        delete field;
    if (fDestroyed != nullptr)
        ++*fDestroyed;
}

void RecordingPage::AttachedToWindow() {
    attached++;
    // The flag stays set across detaches: a page attached three times ends with attached == 3 and
    // still one child.
    if (!childrenAdded) {
        AddChild(field);
        childrenAdded = true;
    }
    SetViewColor(211, 211, 211);
}

void RecordingPage::AllAttached() {
    allAttached++;
}

void RecordingPage::DetachedFromWindow() {
    detached++;
}
