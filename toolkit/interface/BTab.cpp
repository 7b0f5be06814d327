/*
 * Binds one page view to a title and to selected and enabled flags. Select moves the view under
 * the given owner and Deselect takes it out again, so an unselected page stays alive without a
 * parent.
 */
#include "toolkit/interface/BTab.h"

#include "toolkit/interface/BView.h"

BTab::BTab(BView* view) : fView(view) {}

BTab::~BTab() {
    if (fView == nullptr)
        return;
    // A selected tab's view is a child of the container; take it out first so that
    // the container does not keep a pointer to a deleted view.
    if (fView->Parent() != nullptr)
        fView->RemoveSelf();
    delete fView;
}

const char* BTab::Label() const {
    // A label set to an empty string still counts as set; only SetLabel(nullptr) brings the view's
    // name back.
    if (fHasLabel)
        return fLabel.c_str();
    if (fView != nullptr && fView->Name() != nullptr)
        return fView->Name();
    return "";
}

void BTab::SetLabel(const char* label) {
    fHasLabel = label != nullptr;
    fLabel = label != nullptr ? label : "";
}

bool BTab::IsSelected() const {
    return fSelected;
}

void BTab::Select(BView* owner) {
    if (owner != nullptr && fView != nullptr && fView->Parent() != owner) {
        if (fView->Parent() != nullptr)
            fView->RemoveSelf();
        owner->AddChild(fView);
    }
    fSelected = true;
}

void BTab::Deselect() {
    if (fView != nullptr && fView->Parent() != nullptr)
        fView->RemoveSelf();
    fSelected = false;
}

void BTab::SetEnabled(bool enabled) {
    fEnabled = enabled;
}

bool BTab::IsEnabled() const {
    return fEnabled;
}

void BTab::SetView(BView* view) {
    if (view == fView)
        return;
    // The parent is read before the old view is removed and deleted, since it is the only record
    // of where a selected tab's new view must go.
    BView* owner = fView != nullptr ? fView->Parent() : nullptr;
    if (fView != nullptr) {
        if (owner != nullptr)
            fView->RemoveSelf();
        delete fView;
    }
    fView = view;
    if (fSelected && owner != nullptr && fView != nullptr)
        owner->AddChild(fView);
}

BView* BTab::View() const {
    return fView;
}
