#include "toolkit/interface/AccessibleTreeBuilder.h"

#include "toolkit/accessibility/Accessibility.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/display/Display.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/BWindow.h"

#include <cstring>

namespace {

// Windows that no user sees (the headless display's) are never published, and never
// make the program ask whether anyone listens.
bool Publishable(BWindow* window) {
    Display* display = window->DisplayWindowId() != 0 ? Display::Current() : nullptr;
    return display != nullptr && display->ShowsWindowsToUser() && Accessibility::Wanted(window);
}

uint64 KeyOf(const void* object) {
    return uint64(reinterpret_cast<uintptr_t>(object));
}

bool IsWithin(const BView* view, const BView* ancestor) {
    for (; view != nullptr; view = view->Parent()) {
        if (view == ancestor)
            return true;
    }
    return false;
}

class Walker {
public:
    Walker(const BWindow& window, AccessibleSnapshot& snapshot)
        : fWindow(window), fSnapshot(snapshot), fFocus(window.CurrentFocus()),
          fShown(!window.IsHidden()), fActive(window.IsActive()),
          fOrigin(window.Frame().LeftTop()) {}

    void Add(const BView* view, int32 parent, BRect clip) {
        if (view->IsHidden())
            return;
        AccessibleInfo info;
        view->GetAccessibleInfo(&info);
        if (info.ignored)
            return;
        const BRect onScreen = view->ConvertToScreen(view->Bounds());
        const BRect visible = onScreen.OffsetByCopy(BPoint() - fOrigin) & clip;
        const int32 self = int32(fSnapshot.nodes.size());
        AccessibleNode& node = fSnapshot.nodes.emplace_back();
        node.view = KeyOf(view);
        node.parent = parent;
        node.role = info.role;
        node.name = std::move(info.name);
        node.description = std::move(info.description);
        node.states = info.states | kAccessibleVisible;
        if (fShown && visible.IsValid())
            node.states |= kAccessibleShowing;
        if ((view->Flags() & B_NAVIGABLE) != 0)
            node.states |= kAccessibleFocusable;
        if (fActive && (view == fFocus || (info.childrenArePrivate && IsWithin(fFocus, view))))
            node.states |= kAccessibleFocused;
        node.hasText = info.hasText;
        node.text = std::move(info.text);
        node.actions = std::move(info.actions);
        node.extents = onScreen;
        fSnapshot.nodes[parent].children.push_back(self);

        int32 childParent = self;
        for (size_t i = 0; i < info.items.size(); ++i) {
            AccessibleItem& item = info.items[i];
            const int32 index = int32(fSnapshot.nodes.size());
            AccessibleNode& part = fSnapshot.nodes.emplace_back();
            const BRect itemOnScreen = view->ConvertToScreen(item.frame);
            part.view = KeyOf(view);
            part.item = int32(i);
            part.parent = self;
            part.role = item.role;
            part.name = std::move(item.name);
            part.states = item.states | kAccessibleVisible;
            if (fShown && (itemOnScreen.OffsetByCopy(BPoint() - fOrigin) & clip).IsValid())
                part.states |= kAccessibleShowing;
            part.actions = std::move(item.actions);
            part.extents = itemOnScreen;
            fSnapshot.nodes[self].children.push_back(index);
            if (int32(i) == info.childrenItem)
                childParent = index;
        }
        if (info.childrenArePrivate)
            return;
        for (int32 i = 0; i < view->CountChildren(); ++i)
            Add(view->ChildAt(i), childParent, visible);
    }

private:
    const BWindow& fWindow;
    AccessibleSnapshot& fSnapshot;
    const BView* fFocus;
    bool fShown;
    bool fActive;
    BPoint fOrigin;
};

BView* FindByKey(BView* view, uint64 key) {
    if (KeyOf(view) == key)
        return view;
    for (int32 i = 0; i < view->CountChildren(); ++i) {
        if (BView* found = FindByKey(view->ChildAt(i), key))
            return found;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<AccessibleSnapshot> AccessibleTreeBuilder::Build(const BWindow& window) {
    auto snapshot = std::make_shared<AccessibleSnapshot>();
    snapshot->window = KeyOf(&window);
    snapshot->messenger = BMessenger(&window, &window);
    AccessibleInfo info;
    window.GetAccessibleInfo(&info);
    AccessibleNode& node = snapshot->nodes.emplace_back();
    node.view = snapshot->window;
    node.role = info.role;
    node.name = std::move(info.name);
    node.description = std::move(info.description);
    node.states = info.states;
    if (!window.IsHidden())
        node.states |= kAccessibleShowing | kAccessibleVisible;
    if (window.IsActive())
        node.states |= kAccessibleActive;
    node.extents = window.Frame();

    Walker walker(window, *snapshot);
    for (int32 i = 0; i < window.CountChildren(); ++i)
        walker.Add(window.ChildAt(i), 0, window.Bounds());
    return snapshot;
}

void AccessibleTreeBuilder::Publish(BWindow* window) {
    if (!Publishable(window))
        return;
    Accessibility::Publish(Build(*window));
}

void AccessibleTreeBuilder::PublishSoon(BWindow* window) {
    if (Publishable(window))
        window->PostMessage(Accessibility::kPublishMessage, window);
}

void AccessibleTreeBuilder::WindowClosed(BWindow* window) {
    Accessibility::WindowClosed(KeyOf(window));
}

void AccessibleTreeBuilder::Perform(BWindow* window, BMessage* message) {
    int64 key = 0;
    if (message->FindInt64("view", &key) != B_OK)
        return;
    const char* action = message->GetString("action", "");
    BView* view = nullptr;
    for (int32 i = 0; view == nullptr && i < window->CountChildren(); ++i)
        view = FindByKey(window->ChildAt(i), uint64(key));
    if (view == nullptr)
        return; // it has gone since the snapshot was taken
    if (std::strcmp(action, "focus") == 0) {
        window->Activate();
        view->MakeFocus(true);
    } else if (std::strcmp(action, "select") == 0) {
        BTextView* text = dynamic_cast<BTextView*>(view);
        if (auto* control = dynamic_cast<BTextControl*>(view))
            text = control->TextView();
        if (text != nullptr)
            text->Select(message->GetInt32("from", 0), message->GetInt32("to", 0));
    } else {
        view->AccessibleAction(message->GetInt32("item", -1), action);
    }
}
