/*
 * Turns a window and its views into a flat list of accessible nodes, and carries requests from
 * assistive technology back to those views. Build puts the window at index 0 and then walks each
 * of its children, so nodes refer to one another by index. Publish hands over the result at once,
 * while PublishSoon posts a message to the window instead. A view is known by a key made from its
 * address; Perform looks for that key in the current tree and drops the request when no view has
 * it.
 */
#include "toolkit/interface/AccessibleTreeBuilder.h"

#include "toolkit/accessibility/Accessibility.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/display/Display.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/interface/ViewWalker.h"

#include <cstring>
#include <vector>

namespace {

// Windows that no user sees (the headless display's) are never published, and never
// make the program ask whether anyone listens.
bool Publishable(BWindow* window) {
    Display* display = window->DisplayWindowId() != 0 ? Display::Current() : nullptr;
    return display != nullptr && display->ShowsWindowsToUser() && Accessibility::Wanted(window);
}

// The snapshot's keys and the ones FindByKey compares both come from here, so they match as long
// as the object stays where it is.
uint64 KeyOf(const void* object) {
    return uint64(reinterpret_cast<uintptr_t>(object));
}

// A view counts as within itself, and a null view is within nothing, so a window without focus
// gives false.
bool IsWithin(const BView* view, const BView* ancestor) {
    for (; view != nullptr; view = view->Parent()) {
        if (view == ancestor)
            return true;
    }
    return false;
}

// Adds the views under one child of the window to the snapshot, in the order they are
// drawn. The view walk gives each view's place in the window and what of it shows.
class TreeWalk {
public:
    // Focus, visibility, activity and position are read once, so all nodes of one snapshot agree
    // on them.
    TreeWalk(const BWindow& window, AccessibleSnapshot& snapshot)
        : fSnapshot(snapshot), fFocus(window.CurrentFocus()), fShown(!window.IsHidden()),
          fActive(window.IsActive()), fOrigin(window.Frame().LeftTop()) {}

    void Add(BView* root) {
        ViewWalker::Walk(root, [this](const ViewWalker::Place& place) { return Visit(place); });
    }

private:
    ViewWalker::Next Visit(const ViewWalker::Place& place) {
        const BView* view = place.view;
        AccessibleInfo info;
        view->GetAccessibleInfo(&info);
        // An ignored view takes everything below it out of the tree. This comes before a node is
        // added, so no index is used up.
        if (info.ignored)
            return ViewWalker::Next::SkipChildren;
        // Views at depth 0 hang under node 0, the window, which Build has to add before the walk.
        // Deeper ones use the entry left by the view one level up.
        const int32 parent = place.depth == 0 ? 0 : fChildParent[size_t(place.depth - 1)];
        const BPoint toScreen = place.offset + fOrigin;
        const int32 self = int32(fSnapshot.nodes.size());
        AccessibleNode& node = fSnapshot.nodes.emplace_back();
        node.view = KeyOf(view);
        node.parent = parent;
        node.role = info.role;
        node.name = std::move(info.name);
        node.description = std::move(info.description);
        // Every view that gets a node is Visible. Showing also needs an unhidden window and some
        // part of the view left unclipped.
        node.states = info.states | kAccessibleVisible;
        if (fShown && place.visible.IsValid())
            node.states |= kAccessibleShowing;
        if ((view->Flags() & B_NAVIGABLE) != 0)
            node.states |= kAccessibleFocusable;
        // Private children get no nodes, so when one of them has the focus, the nearest view that
        // is in the tree reports it in their place.
        if (fActive && (view == fFocus || (info.childrenArePrivate && IsWithin(fFocus, view))))
            node.states |= kAccessibleFocused;
        node.hasText = info.hasText;
        node.text = std::move(info.text);
        node.actions = std::move(info.actions);
        node.extents = view->Bounds().OffsetByCopy(toScreen);
        fSnapshot.nodes[size_t(parent)].children.push_back(self);

        int32 childParent = self;
        for (size_t i = 0; i < info.items.size(); ++i) {
            AccessibleItem& item = info.items[i];
            const int32 index = int32(fSnapshot.nodes.size());
            AccessibleNode& part = fSnapshot.nodes.emplace_back();
            part.view = KeyOf(view);
            // Parts carry the same key as their view; this index is what tells them apart.
            part.item = int32(i);
            part.parent = self;
            part.role = item.role;
            part.name = std::move(item.name);
            part.states = item.states | kAccessibleVisible;
            // Item frames are relative to the view, while the visible area is relative to the
            // window. An item at (10, 5) in a view at offset (20, 30) is tested at (30, 35); with
            // the window at (100, 200) its extents start at (130, 235).
            if (fShown && (item.frame.OffsetByCopy(place.offset) & place.visible).IsValid())
                part.states |= kAccessibleShowing;
            part.actions = std::move(item.actions);
            part.extents = item.frame.OffsetByCopy(toScreen);
            // The view's node is looked up by index again, so nothing relies on `node` still being
            // valid after parts were added.
            fSnapshot.nodes[size_t(self)].children.push_back(index);
            // The view's children go under this part instead of under the view itself; without a
            // matching index they stay under the view.
            if (int32(i) == info.childrenItem)
                childParent = index;
        }
        if (info.childrenArePrivate)
            return ViewWalker::Next::SkipChildren;
        // Shrinks as well as grows: coming back from depth 3 to a sibling at depth 1 leaves two
        // entries, so none from the finished branch remains.
        fChildParent.resize(size_t(place.depth) + 1);
        fChildParent[size_t(place.depth)] = childParent;
        return ViewWalker::Next::Children;
    }

    AccessibleSnapshot& fSnapshot;
    const BView* fFocus;
    bool fShown;
    bool fActive;
    BPoint fOrigin;
    // For each depth of the walk so far: the node under which that view's children go.
    std::vector<int32> fChildParent;
};

// Compares keys only and never turns one back into a pointer, so a stale key gives null instead of
// a bad access.
BView* FindByKey(BView* root, uint64 key) {
    BView* found = nullptr;
    ViewWalker::Walk(root, [&found, key](const ViewWalker::Place& place) {
        if (KeyOf(place.view) != key)
            return ViewWalker::Next::Children;
        found = place.view;
        return ViewWalker::Next::Stop;
    });
    return found;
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
    // Unlike a view, the window loses Visible as well as Showing while it is hidden.
    if (!window.IsHidden())
        node.states |= kAccessibleShowing | kAccessibleVisible;
    if (window.IsActive())
        node.states |= kAccessibleActive;
    node.extents = window.Frame();

    TreeWalk walk(window, *snapshot);
    for (int32 i = 0; i < window.CountChildren(); ++i)
        walk.Add(window.ChildAt(i));
    return snapshot;
}

void AccessibleTreeBuilder::Publish(BWindow* window) {
    // Tested before Build, so the tree is not walked when nobody wants it.
    if (!Publishable(window))
        return;
    Accessibility::Publish(Build(*window));
}

void AccessibleTreeBuilder::PublishSoon(BWindow* window) {
    if (Publishable(window))
        window->PostMessage(Accessibility::kPublishMessage, window);
}

void AccessibleTreeBuilder::WindowClosed(BWindow* window) {
    // Sent without asking Publishable, and with the key alone, so the window itself is not handed
    // over.
    Accessibility::WindowClosed(KeyOf(window));
}

void AccessibleTreeBuilder::Perform(BWindow* window, BMessage* message) {
    int64 key = 0;
    if (message->FindInt64("view", &key) != B_OK)
        return;
    const char* action = message->GetString("action", "");
    BView* view = nullptr;
    // The key travels as a signed number; the cast restores the bits that KeyOf produced. The loop
    // ends at the first child whose subtree holds the view.
    for (int32 i = 0; view == nullptr && i < window->CountChildren(); ++i)
        view = FindByKey(window->ChildAt(i), uint64(key));
    if (view == nullptr)
        return; // it has gone since the snapshot was taken
    if (std::strcmp(action, "focus") == 0) {
        // The window comes first because the snapshot marks a focused view only while its window
        // is active.
        window->Activate();
        view->MakeFocus(true);
    } else if (std::strcmp(action, "select") == 0) {
        // For a text control the selection belongs to the text view inside it. A view that is
        // neither kind ignores the request.
        BTextView* text = dynamic_cast<BTextView*>(view);
        if (auto* control = dynamic_cast<BTextControl*>(view))
            text = control->TextView();
        if (text != nullptr)
            text->Select(message->GetInt32("from", 0), message->GetInt32("to", 0));
    } else {
        // Without an "item" the action is meant for the view itself, which is -1.
        view->AccessibleAction(message->GetInt32("item", -1), action);
    }
}
