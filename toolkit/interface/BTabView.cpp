#include "toolkit/interface/BTabView.h"

#include "toolkit/accessibility/AccessibleInfo.h"
#include "toolkit/interface/BTab.h"
#include "toolkit/render/ClassicLook.h"
#include "toolkit/render/Painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// How far past a tab's frame its selection changes the picture: the raised tab's edges
// and the page's border beneath it.
constexpr float kTabChangeReach = 3;

FontChoice FontOf(const BView* view) {
    BFont font;
    view->GetFont(&font);
    return font.RenderSpec();
}

} // namespace

BTabView::BTabView(BRect frame, const char* name, button_width width, uint32 resizingMode,
                   uint32 flags)
    : BView(frame, name, resizingMode, flags | B_WILL_DRAW),
      fTabHeight(ClassicLook::TabHeight(FontOf(this))), fWidthMode(width) {
    // ContainerFrame reads fTabHeight, which the initializer list has set by now.
    fContainer = new BView(ContainerFrame(), "view container", B_FOLLOW_ALL, B_WILL_DRAW);
    fContainer->SetViewColor(ViewColor());
    AddChild(fContainer);
}

BTabView::~BTabView() {
    // The tabs own their views, the selected one included, which is the container's
    // child: deleting the tabs first leaves the container empty for BView's destructor.
    for (BTab* tab : fTabs)
        delete tab;
    fTabs.clear();
}

void BTabView::AttachedToWindow() {
    BView::AttachedToWindow();
}

void BTabView::AllAttached() {
    BView::AllAttached();
}

void BTabView::SetViewColor(rgb_color color) {
    BView::SetViewColor(color);
    if (fContainer != nullptr)
        fContainer->SetViewColor(color);
}

button_width BTabView::TabWidth() const {
    return fWidthMode;
}

// Takes ownership of the tab. If the tab already has a view, `target` is not used.
void BTabView::AddTab(BView* target, BTab* tab) {
    if (tab == nullptr)
        tab = new BTab(target);
    else if (tab->View() == nullptr)
        tab->SetView(target);
    fTabs.push_back(tab);
    // A disabled first tab leaves the selection at -1, and the next AddTab tries index 0 again.
    if (fSelection < 0)
        Select(0);
    Invalidate();
}

// Hands the tab, with its view, back to the caller, who then owns both. An index out of range
// gives null and changes nothing.
BTab* BTabView::RemoveTab(int32 index) {
    if (index < 0 || index >= CountTabs())
        return nullptr;
    BTab* tab = fTabs[index];
    if (index == fSelection)
        tab->Deselect();
    fTabs.erase(fTabs.begin() + index);
    if (fTabs.empty()) {
        fSelection = -1;
    } else if (index == fSelection) {
        // Select compares against fSelection and deselects the tab found there, but after the
        // erase that index names another tab. Clearing it first lets the neighbour be selected:
        // removing tab 2 of 0..2 selects min(2, 1) = 1. A disabled neighbour leaves no selection.
        fSelection = -1;
        Select(std::min<int32>(index, CountTabs() - 1));
    } else if (index < fSelection) {
        // The same page stays shown; only its index shifts, as from 2 to 1 when tab 0 goes.
        fSelection--;
    }
    Invalidate();
    return tab;
}

BTab* BTabView::TabAt(int32 index) const {
    if (index < 0 || index >= CountTabs())
        return nullptr;
    return fTabs[index];
}

int32 BTabView::CountTabs() const {
    return int32(fTabs.size());
}

void BTabView::Select(int32 index) {
    BTab* next = TabAt(index);
    if (next == nullptr || index == fSelection || !next->IsEnabled())
        return;
    // The page shown before leaves the window (its detach hooks run), then the new one
    // joins it (its attach hooks run again).
    const BRect tabs = TabFrame(fSelection) | TabFrame(index);
    if (BTab* previous = TabAt(fSelection))
        previous->Deselect();
    fSelection = index;
    next->Select(fContainer);
    // The pages invalidate themselves as they leave and join; of the tab row only the
    // two tabs change, and the edge under them that joins the page to the tab shown.
    Invalidate(tabs.InsetByCopy(-kTabChangeReach, -kTabChangeReach));
}

int32 BTabView::Selection() const {
    return fSelection;
}

BView* BTabView::ContainerView() const {
    return fContainer;
}

BView* BTabView::ViewForTab(int32 index) const {
    BTab* tab = TabAt(index);
    return tab != nullptr ? tab->View() : nullptr;
}

void BTabView::SetTabHeight(float height) {
    if (height == fTabHeight)
        return;
    fTabHeight = height;
    // Must follow the assignment above, because ContainerFrame works from the new fTabHeight.
    BRect frame = ContainerFrame();
    fContainer->MoveTo(frame.LeftTop());
    fContainer->ResizeTo(frame.Width(), frame.Height());
    Invalidate();
}

float BTabView::TabHeight() const {
    return fTabHeight;
}

void BTabView::MouseDown(BPoint where) {
    ClassicLook::TabRowState state;
    state.labels = Labels();
    state.selected = fSelection;
    state.font = FontOf(this);
    state.widthMode = fWidthMode;
    int32 index = ClassicLook::TabAt(Bounds(), state, where);
    // A click on a disabled tab is also used up here, though Select ignores it.
    if (index >= 0) {
        Select(index);
        return;
    }
    BView::MouseDown(where);
}

void BTabView::KeyDown(const char* bytes, int32 numBytes) {
    if (numBytes == 1 && (bytes[0] == B_LEFT_ARROW || bytes[0] == B_RIGHT_ARROW)) {
        SelectNeighbour(bytes[0] == B_LEFT_ARROW ? -1 : 1);
        return;
    }
    BView::KeyDown(bytes, numBytes);
}

bool BTabView::SelectNeighbour(int32 step) {
    for (int32 i = fSelection + step; i >= 0 && i < CountTabs(); i += step) {
        if (fTabs[i]->IsEnabled()) {
            Select(i);
            return true;
        }
    }
    return false;
}

bool BTabView::DrawsFocusMarkFor(const BView* view) const {
    return view == this; // the selected tab's label is underlined
}

void BTabView::MakeFocus(bool focus) {
    if (focus == IsFocus())
        return;
    BView::MakeFocus(focus);
    // Draw marks the selected tab as focused, so a focus change needs a repaint.
    Invalidate();
}

std::vector<std::string> BTabView::Labels() const {
    std::vector<std::string> labels;
    labels.reserve(fTabs.size());
    for (BTab* tab : fTabs)
        labels.emplace_back(tab->Label());
    return labels;
}

BRect BTabView::ContainerFrame() const {
    // A tab height of its own moves the content frame down (or up) by the difference.
    FontChoice font = FontOf(this);
    BRect frame = ClassicLook::TabContainerFrame(Bounds(), font);
    // Only the top moves: with a usual height of 20 and fTabHeight 26, the container starts 6
    // lower and is 6 shorter.
    frame.top += fTabHeight - ClassicLook::TabHeight(font);
    return frame;
}

BRect BTabView::TabFrame(int32 index) const {
    if (index < 0 || index >= CountTabs())
        return BRect();
    std::vector<BRect> frames =
        ClassicLook::TabFrames(Bounds(), Labels(), FontOf(this), fWidthMode);
    return index < int32(frames.size()) ? frames[index] : BRect();
}

void BTabView::Draw(BRect updateRect) {
    (void)updateRect;
    Painter* painter = RenderPainter();
    if (painter == nullptr)
        return;
    ClassicLook::TabRowState state;
    state.labels = Labels();
    state.selected = fSelection;
    state.focused = IsFocus() ? fSelection : -1;
    state.font = FontOf(this);
    state.widthMode = fWidthMode;
    ClassicLook::DrawTabView(*painter, Bounds(), state);
}

// The tabs are the list's items, and the page shown stands under the selected one.
void BTabView::GetAccessibleInfo(AccessibleInfo* info) const {
    info->role = AccessibleRole::PageTabList;
    for (int32 i = 0; i < CountTabs(); ++i) {
        AccessibleItem tab;
        tab.role = AccessibleRole::PageTab;
        tab.name = TabAt(i)->Label();
        tab.states = kAccessibleSelectable;
        if (TabAt(i)->IsEnabled())
            tab.states |= kAccessibleEnabled | kAccessibleSensitive;
        if (i == fSelection)
            tab.states |= kAccessibleSelected;
        tab.frame = TabFrame(i);
        tab.actions = {"click"};
        info->items.push_back(std::move(tab));
    }
    info->childrenItem = fSelection;
    // The focus is on the tab shown, so that a reader says which page comes.
    info->focusItem = fSelection;
}

void BTabView::AccessibleAction(int32 item, const char* action) {
    if (std::strcmp(action, "click") == 0)
        Select(item);
}
