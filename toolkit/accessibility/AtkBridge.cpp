/*
 * Serves the latest snapshot of each window to assistive technology as a tree of ATK objects.
 * Other threads queue snapshots and removals under a mutex and wake the bridge thread through a
 * pipe; its main loop drains the queue and applies it, so the ATK callbacks on that same thread
 * read the snapshots without a lock. An object holds little more than its key, so swapping a
 * window's snapshot changes what its objects answer, and the differences are then announced as
 * signals. Requests to change something travel back as messages to the window. Run and RunPending
 * need a successful StartInProcess first.
 */
#include "toolkit/accessibility/AtkBridge.h"

#include "toolkit/accessibility/Accessibility.h"
#include "toolkit/app/BMessage.h"

#include <atk/atk.h>
#include <glib-unix.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

// The ATK side. Every accessible object is a small GObject that names a node by its
// window and its (view, item) key; whatever it is asked, it looks the node up in the
// latest snapshot of its window. Objects live as long as their node does: a node
// that leaves the tree turns its object defunct and the bridge drops it.

namespace {

using NodeKey = std::pair<uint64, int32>;

// The toolkit's own name, as ATK's clients see it; the program's name comes with the
// windows' trees.
constexpr const char* kToolkitName = "Kits";

// The parent instance has to come first, because GObject treats a pointer to this struct as a
// pointer to an AtkObject. GObject allocates and zeroes the memory without running C++
// constructors, so the fields must stay plain data.
struct KitsAccessible {
    AtkObject parent;
    // Not owned. The callbacks get from an object to its snapshot through it.
    AtkBridge::Impl* bridge;
    uint64 window; // 0 for the application
    // With `item`, the key into the window's index and objects; neither changes after creation.
    uint64 view;
    int32 item;
};

// Adds no slots of its own; RegisterType needs it for the class size.
struct KitsAccessibleClass {
    AtkObjectClass parent;
};

// Declared ahead because NewObject picks a type before the interface tables that these functions
// register are defined.
GType AccessibleType();
GType ActionType();
GType TextType();
GType WindowType();

// Works for interface pointers such as AtkText* as well, since in GObject they point at the
// instance itself. Nothing checks the type, so pass it nothing but objects of the types registered
// below.
KitsAccessible* Self(gpointer object) {
    return reinterpret_cast<KitsAccessible*>(object);
}

// The switch has no default, which lets a compiler warn when a role is added without a mapping;
// the return after it covers values outside the enum.
AtkRole AtkRoleFor(AccessibleRole role) {
    switch (role) {
    case AccessibleRole::Application:
        return ATK_ROLE_APPLICATION;
    case AccessibleRole::Frame:
        return ATK_ROLE_FRAME;
    case AccessibleRole::Alert:
        return ATK_ROLE_ALERT;
    case AccessibleRole::Window:
        return ATK_ROLE_WINDOW;
    case AccessibleRole::ToolTip:
        return ATK_ROLE_TOOL_TIP;
    case AccessibleRole::Panel:
        return ATK_ROLE_PANEL;
    case AccessibleRole::PushButton:
        return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::PageTabList:
        return ATK_ROLE_PAGE_TAB_LIST;
    case AccessibleRole::PageTab:
        return ATK_ROLE_PAGE_TAB;
    case AccessibleRole::Entry:
        return ATK_ROLE_ENTRY;
    case AccessibleRole::Text:
        return ATK_ROLE_TEXT;
    case AccessibleRole::Label:
        return ATK_ROLE_LABEL;
    case AccessibleRole::ScrollPane:
        return ATK_ROLE_SCROLL_PANE;
    case AccessibleRole::ScrollBar:
        return ATK_ROLE_SCROLL_BAR;
    }
    return ATK_ROLE_UNKNOWN;
}

// Read by RefStateSet to answer queries and by Apply to announce changes. A toolkit bit that has
// no row here is neither reported nor announced.
const std::pair<uint32, AtkStateType> kStates[] = {
    {kAccessibleEnabled, ATK_STATE_ENABLED},
    {kAccessibleSensitive, ATK_STATE_SENSITIVE},
    {kAccessibleFocusable, ATK_STATE_FOCUSABLE},
    {kAccessibleFocused, ATK_STATE_FOCUSED},
    {kAccessibleShowing, ATK_STATE_SHOWING},
    {kAccessibleVisible, ATK_STATE_VISIBLE},
    {kAccessibleEditable, ATK_STATE_EDITABLE},
    {kAccessibleSingleLine, ATK_STATE_SINGLE_LINE},
    {kAccessibleMultiLine, ATK_STATE_MULTI_LINE},
    {kAccessibleSelectable, ATK_STATE_SELECTABLE},
    {kAccessibleSelected, ATK_STATE_SELECTED},
    {kAccessibleSelectableText, ATK_STATE_SELECTABLE_TEXT},
    {kAccessibleActive, ATK_STATE_ACTIVE},
    {kAccessibleModal, ATK_STATE_MODAL},
    {kAccessibleDefault, ATK_STATE_DEFAULT},
    {kAccessiblePressed, ATK_STATE_PRESSED},
    {kAccessibleHorizontal, ATK_STATE_HORIZONTAL},
    {kAccessibleVertical, ATK_STATE_VERTICAL},
};

// Character offsets, as ATK counts, for the byte offsets the toolkit keeps.
glong CharOffset(const std::string& text, int32 byteOffset) {
    // Negative offsets count as 0 and those past the end as the end. In "aéb", where é takes two
    // bytes, byte offset 3 gives character offset 2.
    const size_t clamped = std::min<size_t>(size_t(std::max(0, byteOffset)), text.size());
    return g_utf8_pointer_to_offset(text.c_str(), text.c_str() + clamped);
}

// The inverse of CharOffset: in "aéb" character offset 2 gives byte offset 3.
int32 ByteOffset(const std::string& text, glong charOffset) {
    const glong count = g_utf8_strlen(text.c_str(), glong(text.size()));
    // g_utf8_offset_to_pointer does not stop at the end of the string, so the offset has to be in
    // range before the walk.
    charOffset = std::clamp<glong>(charOffset, 0, count);
    return int32(g_utf8_offset_to_pointer(text.c_str(), charOffset) - text.c_str());
}

// Takes character offsets and returns a new string that the caller frees with g_free. A negative
// end means the end of the text: for "aéb", 1 and -1 become 1 and 3, which gives "éb".
gchar* Substring(const std::string& text, glong start, glong end) {
    const glong count = g_utf8_strlen(text.c_str(), glong(text.size()));
    if (end < 0 || end > count)
        end = count;
    // Clamped against the corrected end, so a start beyond the end yields an empty string and not
    // a negative length.
    start = std::clamp<glong>(start, 0, end);
    const gchar* from = g_utf8_offset_to_pointer(text.c_str(), start);
    const gchar* to = g_utf8_offset_to_pointer(text.c_str(), end);
    return g_strndup(from, to - from);
}

} // namespace

struct AtkBridge::Impl {
    // `index` gives a key's position in `snapshot->nodes` and must be rebuilt whenever the
    // snapshot changes. `objects` outlives that swap for a while: during Apply it still holds the
    // objects of nodes that have left, because the removal signals need them.
    struct Window {
        std::shared_ptr<const AccessibleSnapshot> snapshot;
        std::map<NodeKey, int32> index;
        std::map<NodeKey, AtkObject*> objects; // one reference each
    };
    // Entries are applied in the order they were queued. That matters when a window closes and a
    // new one turns up at the same address: the removal must be handled before the new tree.
    struct Pending {
        uint64 window;
        std::shared_ptr<const AccessibleSnapshot> snapshot; // null: the window has gone
    };

    // Shared with other threads, under fMutex.
    std::mutex fMutex;
    // The step from empty to non-empty is what makes Post and Remove write a wake-up byte.
    std::vector<Pending> fPending;
    bool fStopping = false;
    // The read end, then the write end, of a pipe; -1 until StartInProcess has made it.
    int fWake[2] = {-1, -1};

    // The bridge thread's own.
    GMainLoop* fLoop = nullptr;
    // The application object, recognised by window 0; the bridge holds one reference.
    AtkObject* fRoot = nullptr;
    std::string fApplicationName;
    std::map<uint64, Window> fWindows;
    // A window's position here is its child index under the root, so GetNChildren, RefChild,
    // GetIndexInParent and the children-changed signals must all go by it.
    std::vector<uint64> fOrder; // the windows in the order they appeared
    // Left set only when the adaptor has come up, so that the destructor does not shut down what
    // never started.
    void (*fCleanup)() = nullptr;
    guint fWakeSource = 0;

    // Null when the window has gone or its latest tree lacks the key, which the callbacks treat as
    // defunct. The pointer leads into the current snapshot, so don't keep it past the next Apply
    // or RemoveWindow.
    const AccessibleNode* Node(const KitsAccessible* a) const {
        auto w = fWindows.find(a->window);
        if (w == fWindows.end())
            return nullptr;
        auto i = w->second.index.find({a->view, a->item});
        return i != w->second.index.end() ? &w->second.snapshot->nodes[i->second] : nullptr;
    }

    // When Node has just returned a node for the same object, this cannot be null, so callers use
    // it unchecked after that.
    const AccessibleSnapshot* Snapshot(const KitsAccessible* a) const {
        auto w = fWindows.find(a->window);
        return w != fWindows.end() ? w->second.snapshot.get() : nullptr;
    }

    // Lends the object without adding a reference; whoever passes it on as owned must take one, as
    // RefChild does.
    AtkObject* ObjectFor(uint64 window, const AccessibleNode& node) const {
        auto w = fWindows.find(window);
        if (w == fWindows.end())
            return nullptr;
        auto o = w->second.objects.find({node.view, node.item});
        return o != w->second.objects.end() ? o->second : nullptr;
    }

    // The window's own object is the one for nodes[0], whose key differs from the window's address
    // in form: it is a (view, item) pair like that of any node.
    AtkObject* WindowObject(uint64 window) const {
        auto w = fWindows.find(window);
        if (w == fWindows.end() || w->second.snapshot->nodes.empty())
            return nullptr;
        return ObjectFor(window, w->second.snapshot->nodes[0]);
    }

    // An object's interfaces come with its type, so the choice is made once, from the node as
    // first seen. The order of the tests decides: the window first, then text, then actions. The
    // caller owns the reference returned.
    AtkObject* NewObject(uint64 window, const AccessibleNode& node) {
        GType type = AccessibleType();
        if (node.parent < 0)
            type = WindowType();
        else if (node.hasText)
            type = TextType();
        else if (!node.actions.empty())
            type = ActionType();
        auto* a = Self(g_object_new(type, nullptr));
        // The key must be in place before the object is handed out, since each callback starts
        // from it.
        a->bridge = this;
        a->window = window;
        a->view = node.view;
        a->item = node.item;
        AtkObject* object = ATK_OBJECT(a);
        atk_object_initialize(object, nullptr);
        return object;
    }

    // Sends an action to the window that owns the node.
    bool SendAction(const KitsAccessible* a, const char* action, int32 from = 0,
                    int32 to = 0) const {
        // A node that has left the tree is refused, because its view may no longer exist. True
        // means that the message was sent, not that the action was carried out; an effect shows up
        // as a later snapshot.
        const AccessibleSnapshot* snapshot = Snapshot(a);
        if (snapshot == nullptr || Node(a) == nullptr)
            return false;
        BMessage message(Accessibility::kActionMessage);
        message.AddInt64("view", int64(a->view));
        message.AddInt32("item", a->item);
        message.AddString("action", action);
        if (std::strcmp(action, "select") == 0) {
            message.AddInt32("from", from);
            message.AddInt32("to", to);
        }
        return snapshot->messenger.SendMessage(&message) == B_OK;
    }

    void Apply(std::shared_ptr<const AccessibleSnapshot> snapshot);
    void RemoveWindow(uint64 window);
    void Drain();
};

namespace {

// ATK passes GetRoot no argument, so a global is its way to the bridge. One bridge at a time can
// therefore be the current one.
AtkBridge::Impl* gImpl = nullptr; // the bridge thread's, for AtkUtil's hooks

// ---------------------------------------------------------------------------------
// AtkObject.

const gchar* GetName(AtkObject* object) {
    // The string stays owned by the bridge or the snapshot, so the pointer is good only until that
    // name is replaced. A node that has gone gives an empty name rather than null.
    KitsAccessible* a = Self(object);
    if (a->window == 0)
        return a->bridge->fApplicationName.c_str();
    const AccessibleNode* node = a->bridge->Node(a);
    return node != nullptr ? node->name.c_str() : "";
}

// The application has no node and so no description.
const gchar* GetDescription(AtkObject* object) {
    KitsAccessible* a = Self(object);
    const AccessibleNode* node = a->window != 0 ? a->bridge->Node(a) : nullptr;
    return node != nullptr ? node->description.c_str() : "";
}

gint GetNChildren(AtkObject* object) {
    KitsAccessible* a = Self(object);
    if (a->window == 0)
        return gint(a->bridge->fOrder.size());
    const AccessibleNode* node = a->bridge->Node(a);
    return node != nullptr ? gint(node->children.size()) : 0;
}

// ATK expects a reference of its own here, null when the index is out of range. For the
// application the children are windows; below that they are indices into the snapshot's nodes,
// turned into objects by key.
AtkObject* RefChild(AtkObject* object, gint i) {
    KitsAccessible* a = Self(object);
    AtkObject* child = nullptr;
    if (a->window == 0) {
        if (i >= 0 && size_t(i) < a->bridge->fOrder.size())
            child = a->bridge->WindowObject(a->bridge->fOrder[size_t(i)]);
    } else if (const AccessibleNode* node = a->bridge->Node(a)) {
        if (i >= 0 && size_t(i) < node->children.size()) {
            const AccessibleSnapshot* snapshot = a->bridge->Snapshot(a);
            child = a->bridge->ObjectFor(a->window, snapshot->nodes[node->children[size_t(i)]]);
        }
    }
    return child != nullptr ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

// Lent, not referenced, as ATK's get_parent requires. A node without a parent is a window, and its
// parent is the application.
AtkObject* GetParent(AtkObject* object) {
    KitsAccessible* a = Self(object);
    if (a->window == 0)
        return nullptr;
    const AccessibleNode* node = a->bridge->Node(a);
    if (node == nullptr)
        return nullptr;
    if (node->parent < 0)
        return a->bridge->fRoot;
    return a->bridge->ObjectFor(a->window, a->bridge->Snapshot(a)->nodes[node->parent]);
}

gint GetIndexInParent(AtkObject* object) {
    KitsAccessible* a = Self(object);
    if (a->window == 0)
        return -1;
    const AccessibleNode* node = a->bridge->Node(a);
    if (node == nullptr)
        return -1;
    // Windows have no siblings within their snapshot; their index comes from the bridge's list.
    if (node->parent < 0) {
        auto& order = a->bridge->fOrder;
        auto it = std::find(order.begin(), order.end(), a->window);
        return it != order.end() ? gint(it - order.begin()) : -1;
    }
    const AccessibleSnapshot* snapshot = a->bridge->Snapshot(a);
    const auto& siblings = snapshot->nodes[node->parent].children;
    // `node` points into the snapshot's vector, so the distance from its start is its index. For
    // nodes[5] under a parent whose children are {3, 5, 8}, the result is 1.
    const int32 self = int32(node - snapshot->nodes.data());
    auto it = std::find(siblings.begin(), siblings.end(), self);
    return it != siblings.end() ? gint(it - siblings.begin()) : -1;
}

AtkRole GetRole(AtkObject* object) {
    KitsAccessible* a = Self(object);
    if (a->window == 0)
        return ATK_ROLE_APPLICATION;
    const AccessibleNode* node = a->bridge->Node(a);
    return node != nullptr ? AtkRoleFor(node->role) : ATK_ROLE_INVALID;
}

// The caller owns the set. The application's stays empty.
AtkStateSet* RefStateSet(AtkObject* object) {
    KitsAccessible* a = Self(object);
    AtkStateSet* set = atk_state_set_new();
    if (a->window == 0)
        return set;
    const AccessibleNode* node = a->bridge->Node(a);
    // A client may keep a reference after the node has left the tree; this is how it learns that
    // the object no longer stands for anything.
    if (node == nullptr) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    for (const auto& [bit, state] : kStates) {
        if (node->states & bit)
            atk_state_set_add_state(set, state);
    }
    return set;
}

// The caller frees the list together with its strings through GLib, so each piece has to be
// allocated by GLib, constants included.
AtkAttributeSet* GetAttributes(AtkObject* object) {
    (void)object;
    auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    attribute->name = g_strdup("toolkit");
    attribute->value = g_strdup(kToolkitName);
    return g_slist_append(nullptr, attribute);
}

AtkRelationType AtkRelationFor(AccessibleRelation relation) {
    switch (relation) {
    case AccessibleRelation::LabelledBy:
        return ATK_RELATION_LABELLED_BY;
    case AccessibleRelation::LabelFor:
        return ATK_RELATION_LABEL_FOR;
    case AccessibleRelation::DescribedBy:
        return ATK_RELATION_DESCRIBED_BY;
    case AccessibleRelation::DescriptionFor:
        return ATK_RELATION_DESCRIPTION_FOR;
    }
    return ATK_RELATION_NULL;
}

AtkRelationSet* RefRelationSet(AtkObject* object) {
    AtkRelationSet* set = atk_relation_set_new();
    KitsAccessible* a = Self(object);
    const AccessibleNode* node = a->window != 0 ? a->bridge->Node(a) : nullptr;
    if (node == nullptr)
        return set;
    const AccessibleSnapshot* snapshot = a->bridge->Snapshot(a);
    // Relations name nodes by index, which holds only within this snapshot. ATK gathers several
    // targets of one type into a single relation, so a node with two labels still has one
    // LABELLED_BY.
    for (const auto& [relation, index] : node->relations) {
        AtkObject* target = a->bridge->ObjectFor(a->window, snapshot->nodes[size_t(index)]);
        if (target != nullptr)
            atk_relation_set_add_relation_by_type(set, AtkRelationFor(relation), target);
    }
    return set;
}

// Runs for the base type. The action, text and window types register no class initialiser and
// inherit these slots, because GObject starts a derived class as a copy of its parent's.
void ClassInit(gpointer klass, gpointer) {
    AtkObjectClass* c = ATK_OBJECT_CLASS(klass);
    c->get_name = GetName;
    c->get_description = GetDescription;
    c->get_n_children = GetNChildren;
    c->ref_child = RefChild;
    c->get_parent = GetParent;
    c->get_index_in_parent = GetIndexInParent;
    c->get_role = GetRole;
    c->ref_state_set = RefStateSet;
    c->get_attributes = GetAttributes;
    c->ref_relation_set = RefRelationSet;
}

// ---------------------------------------------------------------------------------
// AtkComponent.

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                AtkCoordType coords) {
    KitsAccessible* a = Self(component);
    *x = *y = *width = *height = 0;
    const AccessibleNode* node = a->window != 0 ? a->bridge->Node(a) : nullptr;
    if (node == nullptr)
        return;
    // Extents are kept in screen coordinates and are inclusive, hence the +1 below. A node from
    // 110 to 129 in a window whose left edge is 100 gives, for ATK_XY_WINDOW, x = 10 and width =
    // 19 + 1 = 20. An invalid rectangle reports a size of 0.
    BRect r = node->extents;
    if (coords == ATK_XY_WINDOW) {
        r.OffsetBy(BPoint() - a->bridge->Snapshot(a)->nodes[0].extents.LeftTop());
    } else if (coords == ATK_XY_PARENT && node->parent >= 0) {
        // A window never gets here: its parent, the application, has no extents, so its position
        // stays in screen coordinates.
        r.OffsetBy(BPoint() - a->bridge->Snapshot(a)->nodes[node->parent].extents.LeftTop());
    }
    *x = gint(r.left);
    *y = gint(r.top);
    *width = r.IsValid() ? gint(r.Width() + 1) : 0;
    *height = r.IsValid() ? gint(r.Height() + 1) : 0;
}

// Asks the window to move the focus and returns at once; the focused state changes when the
// window's next tree arrives.
gboolean GrabFocus(AtkComponent* component) {
    KitsAccessible* a = Self(component);
    const AccessibleNode* node = a->window != 0 ? a->bridge->Node(a) : nullptr;
    if (node == nullptr || (node->states & kAccessibleFocusable) == 0)
        return FALSE;
    return a->bridge->SendAction(a, "focus");
}

AtkLayer GetLayer(AtkComponent* component) {
    KitsAccessible* a = Self(component);
    const AccessibleNode* node = a->window != 0 ? a->bridge->Node(a) : nullptr;
    return node != nullptr && node->parent < 0 ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

// Slots not set here keep the defaults of ATK's interface, which are built on the ones that are.
void ComponentInit(gpointer iface, gpointer) {
    auto* c = static_cast<AtkComponentIface*>(iface);
    c->get_extents = GetExtents;
    c->grab_focus = GrabFocus;
    c->get_layer = GetLayer;
}

// ---------------------------------------------------------------------------------
// AtkAction.

const std::string* ActionName(AtkAction* action, gint i) {
    // Needs no test for the application, since the root is of the plain type and never offers
    // AtkAction. Null covers both a node that has gone and an index out of range.
    KitsAccessible* a = Self(action);
    const AccessibleNode* node = a->bridge->Node(a);
    if (node == nullptr || i < 0 || size_t(i) >= node->actions.size())
        return nullptr;
    return &node->actions[size_t(i)];
}

// The index is resolved against the current snapshot and the action travels by name, so the window
// need not know the order in which they were listed.
gboolean DoAction(AtkAction* action, gint i) {
    const std::string* name = ActionName(action, i);
    return name != nullptr && Self(action)->bridge->SendAction(Self(action), name->c_str());
}

gint GetNActions(AtkAction* action) {
    KitsAccessible* a = Self(action);
    const AccessibleNode* node = a->bridge->Node(a);
    return node != nullptr ? gint(node->actions.size()) : 0;
}

const gchar* GetActionName(AtkAction* action, gint i) {
    const std::string* name = ActionName(action, i);
    return name != nullptr ? name->c_str() : nullptr;
}

const gchar* GetActionDescription(AtkAction* action, gint i) {
    (void)action;
    (void)i;
    return "";
}

const gchar* GetKeybinding(AtkAction* action, gint i) {
    (void)action;
    (void)i;
    return nullptr;
}

// The same function serves as plain and localized name: the toolkit keeps one name per action.
void ActionInit(gpointer iface, gpointer) {
    auto* c = static_cast<AtkActionIface*>(iface);
    c->do_action = DoAction;
    c->get_n_actions = GetNActions;
    c->get_name = GetActionName;
    c->get_localized_name = GetActionName;
    c->get_description = GetActionDescription;
    c->get_keybinding = GetKeybinding;
}

// ---------------------------------------------------------------------------------
// AtkText.

const AccessibleNode* TextNode(AtkText* text) {
    // The type is fixed at creation but `hasText` belongs to each snapshot, so a text object can
    // meet a node without text; it is then treated like one that has gone.
    KitsAccessible* a = Self(text);
    const AccessibleNode* node = a->bridge->Node(a);
    return node != nullptr && node->hasText ? node : nullptr;
}

// Returns a reference, so there must be a string to refer to when no node is found. It is
// allocated once and never destroyed, which keeps it usable while the program exits.
const std::string& TextOf(AtkText* text) {
    static const std::string& empty = *new std::string;
    const AccessibleNode* node = TextNode(text);
    return node != nullptr ? node->text.text : empty;
}

gchar* GetText(AtkText* text, gint start, gint end) {
    return Substring(TextOf(text), start, end);
}

gint GetCharacterCount(AtkText* text) {
    const std::string& s = TextOf(text);
    return gint(g_utf8_strlen(s.c_str(), glong(s.size())));
}

gint GetCaretOffset(AtkText* text) {
    const AccessibleNode* node = TextNode(text);
    return node != nullptr ? gint(CharOffset(node->text.text, node->text.caret)) : 0;
}

// The end of the text is a valid caret position but holds no character, so an offset equal to the
// count gives 0.
gunichar GetCharacterAtOffset(AtkText* text, gint offset) {
    const std::string& s = TextOf(text);
    if (offset < 0 || offset >= GetCharacterCount(text))
        return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), offset));
}

// The toolkit keeps one selection per text, so the answer is 0 or 1, and the functions below
// accept index 0 alone.
gint GetNSelections(AtkText* text) {
    const AccessibleNode* node = TextNode(text);
    return node != nullptr && node->text.selectionStart != node->text.selectionEnd ? 1 : 0;
}

// The offsets are cleared first, so the caller finds defined values when null comes back.
gchar* GetSelection(AtkText* text, gint i, gint* start, gint* end) {
    *start = *end = 0;
    const AccessibleNode* node = TextNode(text);
    if (node == nullptr || i != 0 || node->text.selectionStart == node->text.selectionEnd)
        return nullptr;
    *start = gint(CharOffset(node->text.text, node->text.selectionStart));
    *end = gint(CharOffset(node->text.text, node->text.selectionEnd));
    return Substring(node->text.text, *start, *end);
}

// Converts to byte offsets against the text the client last could read: in "aéb", characters 1 to
// 2 become bytes 1 to 3. TRUE says that the request was sent.
gboolean SetSelection(AtkText* text, gint i, gint start, gint end) {
    const AccessibleNode* node = TextNode(text);
    if (node == nullptr || i != 0)
        return FALSE;
    return Self(text)->bridge->SendAction(Self(text), "select", ByteOffset(node->text.text, start),
                                          ByteOffset(node->text.text, end));
}

// With a single selection to offer, adding one means setting it, and an existing one is replaced.
gboolean AddSelection(AtkText* text, gint start, gint end) {
    return SetSelection(text, 0, start, end);
}

// The caret is set as an empty selection, which the window receives as "select" with equal
// offsets.
gboolean SetCaretOffset(AtkText* text, gint offset) {
    return SetSelection(text, 0, offset, offset);
}

// The piece of text of `granularity` that holds `offset`: a character, a word (a run
// of letters and digits, or a run of anything else), or a line ended by a new line.
gchar* GetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                         gint* end) {
    // The text is decoded into an array first, so that the steps back and forth below count in
    // characters, as the offsets do, and cannot split one. The cost grows with the whole text on
    // each call.
    const std::string& s = TextOf(text);
    std::vector<gunichar> chars;
    for (const gchar* p = s.c_str(); *p != '\0'; p = g_utf8_next_char(p))
        chars.push_back(g_utf8_get_char(p));
    const gint count = gint(chars.size());
    // The end of the text is allowed as an offset; a character or word asked for there is an empty
    // piece.
    offset = std::clamp(offset, 0, count);
    gint from = offset;
    gint to = offset;
    switch (granularity) {
    case ATK_TEXT_GRANULARITY_CHAR:
        to = std::min(offset + 1, count);
        break;
    case ATK_TEXT_GRANULARITY_WORD: {
        // No character stands at the end, so reading chars[offset] below would run past the array.
        if (offset == count) {
            break;
        }
        // The character at the offset decides which kind of run is taken. In "ab, cd" offset 0
        // gives "ab" (0 to 2) and offset 2 gives ", " (2 to 4).
        const bool word = g_unichar_isalnum(chars[size_t(offset)]);
        while (from > 0 && bool(g_unichar_isalnum(chars[size_t(from - 1)])) == word)
            --from;
        while (to < count && bool(g_unichar_isalnum(chars[size_t(to)])) == word)
            ++to;
        break;
    }
    default: // lines, and sentences and paragraphs as lines
        // Looks at the character before `from`, so it also works at the end of the text. In
        // "ab\ncd", offset 3 stays at 3, right after the new line.
        while (from > 0 && chars[size_t(from - 1)] != '\n')
            --from;
        while (to < count && chars[size_t(to)] != '\n')
            ++to;
        // The new line belongs to the line it ends: in "ab\ncd" offset 1 gives 0 to 3. The last
        // line may have none.
        if (to < count)
            ++to;
        break;
    }
    *start = from;
    *end = to;
    return Substring(s, from, to);
}

gchar* GetTextAtOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                       gint* end) {
    // The older boundary kinds are mapped onto granularities: both word boundaries give the same
    // run, and whatever is not a character or word counts as a line.
    AtkTextGranularity granularity = ATK_TEXT_GRANULARITY_LINE;
    if (boundary == ATK_TEXT_BOUNDARY_CHAR)
        granularity = ATK_TEXT_GRANULARITY_CHAR;
    else if (boundary == ATK_TEXT_BOUNDARY_WORD_START || boundary == ATK_TEXT_BOUNDARY_WORD_END)
        granularity = ATK_TEXT_GRANULARITY_WORD;
    return GetStringAtOffset(text, offset, granularity, start, end);
}

void TextInit(gpointer iface, gpointer) {
    auto* c = static_cast<AtkTextIface*>(iface);
    c->get_text = GetText;
    c->get_character_count = GetCharacterCount;
    c->get_caret_offset = GetCaretOffset;
    c->get_character_at_offset = GetCharacterAtOffset;
    c->get_n_selections = GetNSelections;
    c->get_selection = GetSelection;
    c->set_selection = SetSelection;
    c->add_selection = AddSelection;
    c->set_caret_offset = SetCaretOffset;
    c->get_string_at_offset = GetStringAtOffset;
    c->get_text_at_offset = GetTextAtOffset;
}

// AtkWindow is there for its signals. A type must implement it before "create", "activate",
// "deactivate" and "destroy" can be emitted on its objects, so the empty function still has a
// purpose.
void WindowInit(gpointer, gpointer) {}

// ---------------------------------------------------------------------------------
// Types.

GType RegisterType(GType parent, const char* name, GClassInitFunc classInit) {
    // Zeroed so that the unused members are null. One instance size fits all the types because the
    // derived ones add no fields.
    GTypeInfo info{};
    info.class_size = sizeof(KitsAccessibleClass);
    info.class_init = classInit;
    info.instance_size = sizeof(KitsAccessible);
    return g_type_register_static(parent, name, &info, GTypeFlags(0));
}

// To be called right after registering the type, before its first object sets up the class.
void AddInterface(GType type, GType iface, GInterfaceInitFunc init) {
    GInterfaceInfo info{};
    info.interface_init = init;
    g_type_add_interface_static(type, iface, &info);
}

// The types are registered on the bridge thread only, once.
GType AccessibleType() {
    static GType type = 0;
    if (type == 0) {
        type = RegisterType(ATK_TYPE_OBJECT, "KitsAccessible", ClassInit);
        AddInterface(type, ATK_TYPE_COMPONENT, ComponentInit);
    }
    return type;
}

GType ActionType() {
    static GType type = 0;
    if (type == 0) {
        // Deriving from the base type brings the AtkObject slots and AtkComponent along; only the
        // extra interface is added. The text and window types do the same.
        type = RegisterType(AccessibleType(), "KitsAccessibleAction", nullptr);
        AddInterface(type, ATK_TYPE_ACTION, ActionInit);
    }
    return type;
}

GType TextType() {
    static GType type = 0;
    if (type == 0) {
        type = RegisterType(AccessibleType(), "KitsAccessibleText", nullptr);
        AddInterface(type, ATK_TYPE_TEXT, TextInit);
    }
    return type;
}

GType WindowType() {
    static GType type = 0;
    if (type == 0) {
        type = RegisterType(AccessibleType(), "KitsAccessibleWindow", nullptr);
        AddInterface(type, ATK_TYPE_WINDOW, WindowInit);
    }
    return type;
}

// ---------------------------------------------------------------------------------
// AtkUtil: the root, and event listeners as emission hooks on ATK's own signals.

struct Listener {
    // GLib needs the signal as well as the hook to remove it again, so both are kept under the id
    // given to the listener.
    guint signal;
    gulong hook;
};
// Never destroyed: in the module, destructors registered when it was loaded run at exit
// before the bridge thread has been stopped.
std::map<guint, Listener>& gListeners = *new std::map<guint, Listener>;
// Starts at 1 because 0 tells the caller that the listener was refused.
guint gNextListener = 1;

// Null before StartInProcess and again once the bridge has been destroyed.
AtkObject* GetRoot() {
    return gImpl != nullptr ? gImpl->fRoot : nullptr;
}

const gchar* GetToolkitName() {
    return kToolkitName;
}

const gchar* GetToolkitVersion() {
    return "1";
}

// `event` is "Toolkit:Type:signal", such as "Gtk:AtkObject:state-change"; the other
// forms are refused, so that the bridge falls back to this one.
guint AddGlobalEventListener(GSignalEmissionHook listener, const gchar* event) {
    // "Gtk:AtkObject:state-change" splits into three parts, of which the second names the type and
    // the third the signal; the first is not looked at.
    gchar** parts = g_strsplit(event, ":", 3);
    guint id = 0;
    if (g_strv_length(parts) == 3) {
        // Finds only types that are registered already; an unknown one leaves the id at 0.
        const GType type = g_type_from_name(parts[1]);
        if (type != 0) {
            // A signal exists once its class or interface has been set up.
            if (G_TYPE_IS_INTERFACE(type))
                g_type_default_interface_ref(type);
            else
                g_type_class_ref(type);
            const guint signal = g_signal_lookup(parts[2], type);
            if (signal != 0) {
                // Detail 0 makes the hook run for every detail of the signal, such as both
                // children-changed::add and ::remove. The listener gets its own copy of the event
                // name, which GLib frees when the hook goes.
                const gulong hook =
                    g_signal_add_emission_hook(signal, 0, listener, g_strdup(event), g_free);
                id = gNextListener++;
                gListeners[id] = Listener{signal, hook};
            }
        }
    }
    g_strfreev(parts);
    return id;
}

// An id that is unknown or already removed is ignored.
void RemoveGlobalEventListener(guint id) {
    auto it = gListeners.find(id);
    if (it == gListeners.end())
        return;
    g_signal_remove_emission_hook(it->second.signal, it->second.hook);
    gListeners.erase(it);
}

guint AddKeyEventListener(AtkKeySnoopFunc, gpointer) {
    return 0; // keys are not offered to assistive technology before the program sees them
}

// AddKeyEventListener registers nothing, so there is nothing to undo.
void RemoveKeyEventListener(guint) {}

// ---------------------------------------------------------------------------------
// Events from the differences between two snapshots of a window.

void EmitTextChange(AtkObject* object, const std::string& before, const std::string& after) {
    // The changed run between the common start and the common end, in characters.
    size_t prefix = 0;
    // Compares bytes, so it can stop inside a character whose first bytes agree.
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    // Steps back to the start of a character; bytes of the form 10xxxxxx continue one. From é (C3
    // A9) to è (C3 A8) the common start is one byte long and is cut to 0, so the whole character
    // counts as changed.
    while (prefix > 0 && (before[prefix] & 0xC0) == 0x80)
        --prefix;
    size_t suffix = 0;
    // Limited to what the prefix left over, so the two never overlap. For "aa" to "aaa" the prefix
    // is 2 and the suffix 0, which gives one "a" inserted at 2.
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    // The same care at the other end: a suffix must not begin with a continuation byte. Between C3
    // A9 and C4 A9 the shared last byte is given up.
    while (suffix > 0 && (after[after.size() - suffix] & 0xC0) == 0x80)
        --suffix;
    // The prefix is the same in both texts, so this position is right for the removal as well as
    // the insertion.
    const glong at = CharOffset(before, int32(prefix));
    const std::string removed = before.substr(prefix, before.size() - prefix - suffix);
    const std::string inserted = after.substr(prefix, after.size() - prefix - suffix);
    // Removal comes before insertion, so a client that replays the signals on the old text arrives
    // at the new one. "cat" to "cart" has prefix 2 and suffix 1, so nothing is removed and "r" is
    // inserted at 2.
    if (!removed.empty())
        g_signal_emit_by_name(object, "text-remove", gint(at),
                              gint(g_utf8_strlen(removed.c_str(), -1)), removed.c_str());
    if (!inserted.empty())
        g_signal_emit_by_name(object, "text-insert", gint(at),
                              gint(g_utf8_strlen(inserted.c_str(), -1)), inserted.c_str());
}

// Indices mean nothing outside their own snapshot; keys let the children of an old and a new tree
// be compared.
std::vector<NodeKey> ChildKeys(const AccessibleSnapshot& s, const AccessibleNode& node) {
    std::vector<NodeKey> keys;
    for (int32 c : node.children)
        keys.emplace_back(s.nodes[c].view, s.nodes[c].item);
    return keys;
}

} // namespace

// Makes `snapshot` the window's current tree and announces what changed. The order matters: index,
// objects and snapshot are in place before the window's signals go out, because listeners may call
// straight back into the getters; objects that have lost their node are dropped last.
void AtkBridge::Impl::Apply(std::shared_ptr<const AccessibleSnapshot> snapshot) {
    const uint64 key = snapshot->window;
    // The code below relies on nodes[0], so a tree without nodes is ignored and the earlier one
    // stays.
    if (snapshot->nodes.empty())
        return;
    if (!snapshot->application.empty() && snapshot->application != fApplicationName) {
        fApplicationName = snapshot->application;
        g_object_notify(G_OBJECT(fRoot), "accessible-name");
    }
    // Creates the entry when the window is new; its snapshot is then null, which is what marks a
    // first tree below.
    Window& w = fWindows[key];
    // Keeps the previous tree alive for the comparisons until the end of the function.
    std::shared_ptr<const AccessibleSnapshot> old = std::move(w.snapshot);
    const std::map<NodeKey, int32> oldIndex = std::move(w.index);
    // A moved-from map may hold anything, so it is emptied before being filled again.
    w.index.clear();
    for (size_t i = 0; i < snapshot->nodes.size(); ++i) {
        const AccessibleNode& node = snapshot->nodes[i];
        w.index[{node.view, node.item}] = int32(i);
        // A key seen before keeps its object, so the references that clients hold go on working
        // across snapshots.
        if (w.objects.find({node.view, node.item}) == w.objects.end())
            w.objects[{node.view, node.item}] = NewObject(key, node);
    }
    w.snapshot = snapshot;

    AtkObject* window = WindowObject(key);
    // A first tree has nothing to be compared with. Announcing the window is enough, as clients
    // reach its children through it.
    if (!old) {
        // Added before the signal, so that the root already counts the window at the index
        // announced.
        fOrder.push_back(key);
        g_signal_emit_by_name(fRoot, "children-changed::add", gint(fOrder.size() - 1), window);
        g_signal_emit_by_name(window, "create");
        if (snapshot->nodes[0].states & kAccessibleActive)
            g_signal_emit_by_name(window, "activate");
        return;
    }

    // States that end go first, so that the old focus is gone before the new one comes.
    for (bool turningOn : {false, true}) {
        for (const AccessibleNode& node : snapshot->nodes) {
            // New nodes are skipped here; their parent announces them further down.
            auto j = oldIndex.find({node.view, node.item});
            if (j == oldIndex.end())
                continue;
            const uint32 before = old->nodes[j->second].states;
            // Holds the bits that differ. A view that was focused and showing (8 + 16) and now
            // only shows (16) gives 8; since that bit is now clear, it is announced in the first
            // pass, with `turningOn` false.
            const uint32 changed = before ^ node.states;
            // Always finds an object, since the loop above made one for each node of this
            // snapshot.
            AtkObject* object = w.objects[{node.view, node.item}];
            for (const auto& [bit, state] : kStates) {
                if ((changed & bit) != 0 && ((node.states & bit) != 0) == turningOn)
                    atk_object_notify_state_change(object, state, turningOn);
            }
            // For a window, becoming active is a signal of AtkWindow in addition to the change of
            // state.
            if (node.parent < 0 && (changed & kAccessibleActive) != 0 &&
                ((node.states & kAccessibleActive) != 0) == turningOn)
                g_signal_emit_by_name(object, turningOn ? "activate" : "deactivate");
        }
    }

    for (const AccessibleNode& node : snapshot->nodes) {
        auto j = oldIndex.find({node.view, node.item});
        if (j == oldIndex.end())
            continue;
        const AccessibleNode& before = old->nodes[j->second];
        AtkObject* object = w.objects[{node.view, node.item}];
        if (before.name != node.name)
            g_object_notify(G_OBJECT(object), "accessible-name");
        if (before.description != node.description)
            g_object_notify(G_OBJECT(object), "accessible-description");
        // With text on one side only there is nothing to compare.
        if (node.hasText && before.hasText) {
            if (before.text.text != node.text.text)
                EmitTextChange(object, before.text.text, node.text.text);
            const glong caret = CharOffset(node.text.text, node.text.caret);
            // Compared in characters, as clients count. A change of text announces the caret too,
            // even at an unchanged offset.
            if (before.text.text != node.text.text ||
                CharOffset(before.text.text, before.text.caret) != caret)
                g_signal_emit_by_name(object, "text-caret-moved", gint(caret));
            if (before.text.selectionStart != node.text.selectionStart ||
                before.text.selectionEnd != node.text.selectionEnd)
                g_signal_emit_by_name(object, "text-selection-changed");
        }
        // Children that left, from the last so that the indices hold, then those
        // that came.
        const std::vector<NodeKey> was = ChildKeys(*old, before);
        const std::vector<NodeKey> is = ChildKeys(*snapshot, node);
        if (was == is)
            continue;
        // Counts down with an unsigned index, the test coming before the decrement. When {A, B, C}
        // becomes {A}, C is announced at 2 and then B at 1. Their objects are still in the map,
        // because the clean-up comes later.
        for (size_t k = was.size(); k-- > 0;) {
            if (std::find(is.begin(), is.end(), was[k]) == is.end())
                g_signal_emit_by_name(object, "children-changed::remove", gint(k),
                                      w.objects[was[k]]);
        }
        // Upwards this time, so each index is the child's place in the new list.
        for (size_t k = 0; k < is.size(); ++k) {
            if (std::find(was.begin(), was.end(), is[k]) == was.end())
                g_signal_emit_by_name(object, "children-changed::add", gint(k), w.objects[is[k]]);
        }
    }

    // Objects whose node has gone are defunct now.
    for (auto it = w.objects.begin(); it != w.objects.end();) {
        if (w.index.count(it->first) != 0) {
            ++it;
            continue;
        }
        // Announced while the bridge still holds its reference. A client with one of its own may
        // keep the object, which from now on answers as defunct.
        atk_object_notify_state_change(it->second, ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(it->second);
        it = w.objects.erase(it);
    }
}

// Announces the end of a window and lets its objects go. A window that never handed over a tree
// has no entry, and its removal does nothing.
void AtkBridge::Impl::RemoveWindow(uint64 key) {
    auto w = fWindows.find(key);
    if (w == fWindows.end())
        return;
    auto position = std::find(fOrder.begin(), fOrder.end(), key);
    AtkObject* window = WindowObject(key);
    if (window != nullptr) {
        // Keeps the window's object alive to the end of the function, after the map's reference
        // has been given up.
        g_object_ref(window);
        // Sent while the window is still in the list, so the index is the one clients know it by.
        if (position != fOrder.end())
            g_signal_emit_by_name(fRoot, "children-changed::remove",
                                  gint(position - fOrder.begin()), window);
        g_signal_emit_by_name(window, "destroy");
    }
    if (position != fOrder.end())
        fOrder.erase(position);
    // The objects are taken out and the window erased before the defunct signals, so a listener
    // that asks back finds no node, in agreement with what it is being told.
    std::map<NodeKey, AtkObject*> objects = std::move(w->second.objects);
    fWindows.erase(w);
    for (auto& [nodeKey, object] : objects) {
        (void)nodeKey;
        atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(object);
    }
    if (window != nullptr)
        g_object_unref(window);
}

// Takes over what other threads have queued, on the bridge thread. The pipe is emptied before the
// queue is taken; the other way round, the byte for a tree queued in between could be swallowed
// here and that tree would wait for the next wake-up.
void AtkBridge::Impl::Drain() {
    char buffer[64];
    // The pipe does not block, so the read fails once it is empty and ends the loop.
    while (read(fWake[0], buffer, sizeof buffer) > 0) {
    }
    std::vector<Pending> pending;
    bool stopping;
    {
        // Held just for the swap: applying trees runs listeners, and window threads should not
        // wait for those in Post.
        std::lock_guard<std::mutex> lock(fMutex);
        pending.swap(fPending);
        stopping = fStopping;
    }
    for (Pending& p : pending) {
        if (p.snapshot)
            Apply(std::move(p.snapshot));
        else
            RemoveWindow(p.window);
    }
    // Comes after the queue, so trees and removals posted before Stop are still announced.
    if (stopping)
        g_main_loop_quit(fLoop);
}

AtkBridge::AtkBridge() : fImpl(std::make_unique<Impl>()) {}

// Copes with a bridge that was never started or started only in part, hence the tests. The adaptor
// is shut down before the objects it serves are released.
AtkBridge::~AtkBridge() {
    Impl& d = *fImpl;
    if (d.fCleanup != nullptr)
        d.fCleanup();
    // A copy, because RemoveWindow erases from fOrder while the loop runs.
    std::vector<uint64> windows = d.fOrder;
    for (uint64 key : windows)
        d.RemoveWindow(key);
    // The source holds a pointer to the Impl and watches the pipe, so it has to go before either
    // does.
    if (d.fWakeSource != 0)
        g_source_remove(d.fWakeSource);
    if (d.fLoop != nullptr)
        g_main_loop_unref(d.fLoop);
    if (d.fRoot != nullptr)
        g_object_unref(d.fRoot);
    gImpl = nullptr;
    for (int fd : d.fWake) {
        if (fd >= 0)
            close(fd);
    }
}

// The library is opened by name and its two functions looked up, so nothing has to link against
// it. A missing library or function means false, before any ATK state has been touched.
bool AtkBridge::Start() {
    Impl& d = *fImpl;
    // The bridge library pulls in D-Bus and more; it is loaded only when needed.
    void* library = dlopen("libatk-bridge-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    auto init = reinterpret_cast<int (*)(int*, char***)>(dlsym(library, "atk_bridge_adaptor_init"));
    auto cleanup = reinterpret_cast<void (*)()>(dlsym(library, "atk_bridge_adaptor_cleanup"));
    // StartInProcess has to come before `init`, because the adaptor asks ATK for the root object
    // while it starts.
    if (init == nullptr || cleanup == nullptr || !StartInProcess())
        return false;
    d.fCleanup = cleanup;
    // Anything but 0 is a failure, and the clean-up function is then forgotten so that the
    // destructor won't call it.
    if (init(nullptr, nullptr) != 0) {
        d.fCleanup = nullptr;
        return false;
    }
    return true;
}

// Sets up all that needs no bus: the pipe, the AtkUtil hooks, the root object and the main loop.
bool AtkBridge::StartInProcess() {
    Impl& d = *fImpl;
    // Non-blocking at both ends: Drain can read until the pipe is empty, and a window's thread
    // never hangs on a full one. Close-on-exec keeps it out of programs started later.
    if (pipe2(d.fWake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    gImpl = &d;
    // ATK finds the root and the listener functions through the slots of this class. The reference
    // is kept, so the class and what is set here stay.
    auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
    util->get_root = GetRoot;
    util->get_toolkit_name = GetToolkitName;
    util->get_toolkit_version = GetToolkitVersion;
    util->add_global_event_listener = AddGlobalEventListener;
    util->remove_global_event_listener = RemoveGlobalEventListener;
    util->add_key_event_listener = AddKeyEventListener;
    util->remove_key_event_listener = RemoveKeyEventListener;

    auto* root = Self(g_object_new(AccessibleType(), nullptr));
    root->bridge = &d;
    // Window 0 is how the callbacks recognise the application, which has no node in any snapshot.
    root->window = 0;
    d.fRoot = ATK_OBJECT(root);
    atk_object_initialize(d.fRoot, nullptr);

    // The bridge attaches its connection to the default main context, which only this
    // thread runs.
    d.fLoop = g_main_loop_new(nullptr, FALSE);
    d.fWakeSource = g_unix_fd_add(
        d.fWake[0], G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
            // Runs inside the main loop, so the trees are applied on the thread that also answers
            // the ATK calls.
            static_cast<Impl*>(data)->Drain();
            return G_SOURCE_CONTINUE;
        },
        &d);
    return true;
}

// Returns once Drain has seen the stop flag and left the loop.
void AtkBridge::Run() {
    g_main_loop_run(fImpl->fLoop);
}

void AtkBridge::RunPending() {
    // Handles what is ready without waiting and returns, for a caller that drives the bridge
    // itself instead of using Run.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Queues a tree for the bridge thread. Only the last entry can be replaced, which keeps the order
// across windows: with A1, B1 queued, A2 goes to the end, while with B1, A1 it takes the place of
// A1. After a removal it is added as a new entry.
void AtkBridge::Post(std::shared_ptr<const AccessibleSnapshot> snapshot) {
    Impl& d = *fImpl;
    // Read now, since the snapshot may have been moved away by the time the entry is built.
    const uint64 window = snapshot->window;
    bool wake;
    {
        std::lock_guard<std::mutex> lock(d.fMutex);
        // One byte is enough for a whole queue, because Drain takes all of it at once; later posts
        // find it non-empty and save the system call.
        wake = d.fPending.empty();
        // A newer tree replaces one not yet taken, unless the window went in between.
        if (!d.fPending.empty() && d.fPending.back().window == window && d.fPending.back().snapshot)
            d.fPending.back().snapshot = std::move(snapshot);
        else
            d.fPending.push_back(Impl::Pending{window, std::move(snapshot)});
    }
    if (wake)
        (void)!write(d.fWake[1], "w", 1);
}

// Always appended, never merged, so that a tree posted afterwards for the same address is treated
// as a new window.
void AtkBridge::Remove(uint64 window) {
    Impl& d = *fImpl;
    bool wake;
    {
        std::lock_guard<std::mutex> lock(d.fMutex);
        wake = d.fPending.empty();
        d.fPending.push_back(Impl::Pending{window, nullptr});
    }
    if (wake)
        (void)!write(d.fWake[1], "w", 1);
}

// Writes its byte whatever the queue holds, since the flag alone would not wake a sleeping loop.
void AtkBridge::Stop() {
    Impl& d = *fImpl;
    {
        std::lock_guard<std::mutex> lock(d.fMutex);
        d.fStopping = true;
    }
    (void)!write(d.fWake[1], "s", 1);
}
