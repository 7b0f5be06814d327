#include "toolkit/interface/AccessibleTreeBuilder.h"

#include "toolkit/accessibility/Accessibility.h"
#include "toolkit/app/BApplication.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/display/Display.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/interface/ViewWalker.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The program's name as its users know it: the last word of the application's
// signature ("application/x-vnd.vendor-Program" gives "Program"), its first letter
// made upper case; the command's name without an application object.
std::string ApplicationName() {
    std::string name;
    if (be_app != nullptr) {
        const std::string signature = be_app->Signature();
        const size_t word = signature.find_last_of("/.-_");
        name = word == std::string::npos ? signature : signature.substr(word + 1);
    }
    if (name.empty() && program_invocation_short_name != nullptr)
        name = program_invocation_short_name;
    if (!name.empty())
        name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// Windows that no user sees (the headless display's) are never published, and never
// make the program ask whether anyone listens.
bool Publishable(BWindow* window) {
    Display* display = window->DisplayWindowId() != 0 ? Display::Current() : nullptr;
    return display != nullptr && display->ShowsWindowsToUser() &&
           Accessibility::Wanted(window, ApplicationName());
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

    // What needs the whole window walked: the focus state of a child that holds its
    // parent's focus, and the ties of each view to the view that labels or describes
    // it, both ways (a tie to a view outside the tree is dropped). A node with no name
    // (or description) of its own takes its label's text (or its describer's).
    void Finish() {
        std::map<uint64, int32> views;
        for (size_t i = 0; i < fSnapshot.nodes.size(); ++i) {
            if (fSnapshot.nodes[i].item < 0)
                views.emplace(fSnapshot.nodes[i].view, int32(i));
        }
        if (fFocusChild.first > 0) {
            // The child that holds the focus view's focus, or the view when it is gone.
            auto child = views.find(fFocusChild.second);
            const int32 holder = child != views.end() ? child->second : fFocusChild.first;
            fSnapshot.nodes[size_t(holder)].states |= kAccessibleFocused;
        }
        for (const PendingTie& tie : fTies) {
            auto other = views.find(tie.other);
            if (other == views.end() || other->second == tie.node)
                continue;
            AccessibleNode& node = fSnapshot.nodes[size_t(tie.node)];
            AccessibleNode& source = fSnapshot.nodes[size_t(other->second)];
            const bool label = tie.relation == AccessibleRelation::LabelledBy;
            node.relations.emplace_back(tie.relation, other->second);
            source.relations.emplace_back(label ? AccessibleRelation::LabelFor
                                                : AccessibleRelation::DescriptionFor,
                                          tie.node);
            std::string& own = label ? node.name : node.description;
            if (own.empty())
                own = source.hasText ? source.text.text : source.name;
        }
    }

private:
    ViewWalker::Next Visit(const ViewWalker::Place& place) {
        const BView* view = place.view;
        AccessibleInfo info;
        view->GetAccessibleInfo(&info);
        if (info.ignored)
            return ViewWalker::Next::SkipChildren;
        const int32 parent = place.depth == 0 ? 0 : fChildParent[size_t(place.depth - 1)];
        const int32 self = int32(fSnapshot.nodes.size());
        AccessibleNode& node = fSnapshot.nodes.emplace_back();
        node.view = KeyOf(view);
        node.parent = parent;
        node.role = info.role;
        node.name = std::move(info.name);
        node.description = std::move(info.description);
        if (view->AccessibleDescription()[0] != '\0')
            node.description = view->AccessibleDescription();
        node.states = info.states | kAccessibleVisible;
        if (fShown && place.visible.IsValid())
            node.states |= kAccessibleShowing;
        if ((view->Flags() & B_NAVIGABLE) != 0)
            node.states |= kAccessibleFocusable;
        const bool focused =
            fActive && (view == fFocus || (info.childrenArePrivate && IsWithin(fFocus, view)));
        if (focused && info.focusChild != nullptr)
            fFocusChild = {self, KeyOf(info.focusChild)};
        else if (focused && info.focusItem < 0)
            node.states |= kAccessibleFocused;
        node.hasText = info.hasText;
        node.text = std::move(info.text);
        node.actions = std::move(info.actions);
        node.extents =
            Shown(view->Bounds().OffsetByCopy(place.offset), place.visible).OffsetByCopy(fOrigin);
        fSnapshot.nodes[size_t(parent)].children.push_back(self);
        if (const BView* label = view->AccessibleLabel())
            fTies.push_back({self, KeyOf(label), AccessibleRelation::LabelledBy});
        if (const BView* describer = view->AccessibleDescriber())
            fTies.push_back({self, KeyOf(describer), AccessibleRelation::DescribedBy});

        int32 childParent = self;
        for (size_t i = 0; i < info.items.size(); ++i) {
            AccessibleItem& item = info.items[i];
            const int32 index = int32(fSnapshot.nodes.size());
            AccessibleNode& part = fSnapshot.nodes.emplace_back();
            part.view = KeyOf(view);
            part.item = int32(i);
            part.parent = self;
            part.role = item.role;
            part.name = std::move(item.name);
            part.states = item.states | kAccessibleVisible;
            if (fShown && (item.frame.OffsetByCopy(place.offset) & place.visible).IsValid())
                part.states |= kAccessibleShowing;
            if (focused && int32(i) == info.focusItem)
                part.states |= kAccessibleFocused;
            part.actions = std::move(item.actions);
            part.extents =
                Shown(item.frame.OffsetByCopy(place.offset), place.visible).OffsetByCopy(fOrigin);
            fSnapshot.nodes[size_t(self)].children.push_back(index);
            if (int32(i) == info.childrenItem)
                childParent = index;
        }
        if (info.childrenArePrivate)
            return ViewWalker::Next::SkipChildren;
        fChildParent.resize(size_t(place.depth) + 1);
        fChildParent[size_t(place.depth)] = childParent;
        return ViewWalker::Next::Children;
    }

    // What shows of `rect` (window coordinates), or all of it when nothing does.
    static BRect Shown(BRect rect, BRect visible) {
        const BRect shown = rect & visible;
        return shown.IsValid() ? shown : rect;
    }

private:
    struct PendingTie {
        int32 node;
        uint64 other;
        AccessibleRelation relation;
    };

    AccessibleSnapshot& fSnapshot;
    std::vector<PendingTie> fTies;
    std::pair<int32, uint64> fFocusChild{0, 0}; // the focus view's node, its child's key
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
    if (!window.IsHidden())
        node.states |= kAccessibleShowing | kAccessibleVisible;
    if (window.IsActive())
        node.states |= kAccessibleActive;
    node.extents = window.Frame();

    TreeWalk walk(window, *snapshot);
    for (int32 i = 0; i < window.CountChildren(); ++i)
        walk.Add(window.ChildAt(i));
    walk.Finish();
    snapshot->application = ApplicationName();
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
