// What assistive technology reads through ATK, in the test's own process: the real
// application's trees handed to a bridge that speaks to no bus, then read with ATK's
// calls as the AT-SPI bridge reads them (roles, names, descriptions, relations, states,
// actions) and the events it forwards when the tree changes.

#include "app/WindowPTEC.h"
#include "toolkit/accessibility/AtkBridge.h"
#include "toolkit/interface/AccessibleTreeBuilder.h"
#include "toolkit/interface/BWindow.h"
#include "tools/ShotRunner.h"

#include <atk/atk.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// One ATK signal as Record received it. The strings are copied, because the signal's values last
// only as long as its emission. `source` holds no reference and serves to be compared with the
// objects that Find and Window return.
struct Event {
    std::string kind; // "state-change", "activate", "deactivate"
    AtkObject* source;
    std::string detail; // the state's name
    bool on;
};

// ATK's global listeners are given no data pointer of the caller's, so Record reaches the running
// test's list through this global. It is null outside SetUp and TearDown, and Record then drops
// what it gets.
std::vector<Event>* gEvents = nullptr;

gboolean Record(GSignalInvocationHint* hint, guint count, const GValue* values, gpointer) {
    // TRUE keeps the listener connected; an emission hook that returns FALSE is removed by GLib
    // after that one signal.
    if (gEvents == nullptr || count == 0)
        return TRUE;
    Event event;
    event.kind = g_signal_name(hint->signal_id);
    event.source = ATK_OBJECT(g_value_get_object(&values[0]));
    // values[0] is the object that emitted the signal. A state change adds the state's name and
    // its new value, whereas the window signals are told apart by kind alone.
    if (event.kind == "state-change" && count >= 3) {
        event.detail = g_value_get_string(&values[1]);
        event.on = g_value_get_boolean(&values[2]);
    }
    gEvents->push_back(event);
    return TRUE;
}

// Joins the real application to a bridge in the same process. A test acts through the runner or
// through ATK, publishes the window's new tree, and then reads ATK's objects or the signals
// recorded in `events`. Nothing reaches ATK between two calls of Publish by itself, so an action
// has to be followed by one before its effect can be checked.
class AtkMappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bridge.StartInProcess());
        // The window's type, and with it ATK's window signals, comes with the first tree.
        Publish();
        // Recording starts after the first tree, so the signals that tree causes are not in
        // `events` and cannot satisfy a test's check.
        gEvents = &events;
        for (const char* kind : {"Kits:AtkObject:state-change", "Kits:AtkWindow:activate",
                                 "Kits:AtkWindow:deactivate"}) {
            // The middle part of `kind` names the type and the last part the signal; 0 comes back
            // when the listener could not be added.
            const guint id = atk_add_global_event_listener(Record, kind);
            ASSERT_NE(id, 0u) << kind;
            listeners.push_back(id);
        }
    }

    void TearDown() override {
        // The listeners go first and the pointer after them, so that nothing is recorded into
        // `events` while the application finishes its work.
        for (guint id : listeners)
            atk_remove_global_event_listener(id);
        gEvents = nullptr;
        EXPECT_TRUE(runner.WaitUntilIdle());
    }

    // Hands the main window's tree to the bridge, as a window does after it draws.
    void Publish() {
        ASSERT_TRUE(runner.WaitUntilIdle());
        BWindow* window = runner.MainWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->Lock());
        // The tree is built under the window's lock and handed over after the unlock. Once
        // RunPending returns, the objects show the new tree and the signals it caused have been
        // recorded.
        auto tree = AccessibleTreeBuilder::Build(*window);
        window->Unlock();
        bridge.Post(tree);
        bridge.RunPending();
    }

    // Ends with Publish, so callers can check at once. After atk_action_do_action or
    // atk_component_grab_focus a test has to publish itself.
    void Perform(ShotAction::Kind kind, const std::string& text = {}) {
        ShotAction action;
        action.kind = kind;
        action.text = text;
        std::string error;
        ASSERT_TRUE(runner.Perform(action, &error)) << error;
        Publish();
    }

    static AtkObject* Window() {
        AtkObject* root = atk_get_root();
        // Without a root or a window the result is null, which Find passes on as "not found".
        if (root == nullptr || atk_object_get_n_accessible_children(root) < 1)
            return nullptr;
        AtkObject* window = atk_object_ref_accessible_child(root, 0);
        g_object_unref(window); // the bridge keeps its own reference
        return window;
    }

    // The first object below `from` (the main window when null), in tree order, of
    // that role and name.
    static AtkObject* Find(AtkRole role, const std::string& name = {}, AtkObject* from = nullptr) {
        if (from == nullptr)
            from = Window();
        if (from == nullptr)
            return nullptr;
        // A child is compared before its own descendants, and those before its next sibling.
        // `from` itself is not compared. The references taken on the way are dropped at once, so
        // the result is a borrowed pointer that lives as long as the bridge keeps the object.
        std::function<AtkObject*(AtkObject*)> walk = [&](AtkObject* object) -> AtkObject* {
            for (gint i = 0; i < atk_object_get_n_accessible_children(object); ++i) {
                AtkObject* child = atk_object_ref_accessible_child(object, i);
                g_object_unref(child);
                // ATK may give null for an object without a name; it is compared as an empty
                // string.
                const char* childName = atk_object_get_name(child);
                if (atk_object_get_role(child) == role &&
                    (name.empty() || name == (childName != nullptr ? childName : "")))
                    return child;
                if (AtkObject* found = walk(child))
                    return found;
            }
            return nullptr;
        };
        return walk(from);
    }

    // Tells the state as of the last published tree, where Saw tells whether a change was
    // announced. The set is a new reference and has to be released.
    static bool HasState(AtkObject* object, AtkStateType state) {
        AtkStateSet* set = atk_object_ref_state_set(object);
        const bool has = atk_state_set_contains_state(set, state);
        g_object_unref(set);
        return has;
    }

    // The objects `object` stands to in that relation.
    static std::vector<AtkObject*> Related(AtkObject* object, AtkRelationType type) {
        std::vector<AtkObject*> targets;
        AtkRelationSet* set = atk_object_ref_relation_set(object);
        // The relation belongs to the set and the array to the relation, so the targets are copied
        // out before the set is released. Without such a relation the result is empty, which fails
        // a comparison with the one expected object.
        if (AtkRelation* relation = atk_relation_set_get_relation_by_type(set, type)) {
            GPtrArray* array = atk_relation_get_target(relation);
            for (guint i = 0; i < array->len; ++i)
                targets.push_back(ATK_OBJECT(g_ptr_array_index(array, i)));
        }
        g_object_unref(set);
        return targets;
    }

    static std::string Text(AtkObject* object) {
        // The end offset -1 stands for the end of the text. ATK returns a newly allocated string,
        // which the caller frees.
        gchar* text = atk_text_get_text(ATK_TEXT(object), 0, -1);
        std::string result = text != nullptr ? text : "";
        g_free(text);
        return result;
    }

    static std::string Description(AtkObject* object) {
        // No description and an empty one count as the same, so "" in a test's table accepts both.
        const char* d = atk_object_get_description(object);
        return d != nullptr ? d : "";
    }

    // Without a detail, kind and source are enough and `on` is ignored, as for "activate". With
    // one, both have to match: "focused" with false finds only a loss of focus. Neither order nor
    // number is checked, so a test clears `events` where an earlier step's signals could answer
    // for a later one.
    bool Saw(const std::string& kind, AtkObject* source, const std::string& detail = {},
             bool on = true) const {
        for (const Event& e : events) {
            if (e.kind == kind && e.source == source &&
                (detail.empty() || (e.detail == detail && e.on == on)))
                return true;
        }
        return false;
    }

    // Declared before the bridge and therefore destroyed after it, so the application is still
    // there while the bridge goes.
    ShotRunner runner;
    AtkBridge bridge;
    std::vector<Event> events;
    std::vector<guint> listeners;
};

TEST_F(AtkMappingTest, RolesNamesAndDescriptions) {
    AtkObject* root = atk_get_root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(atk_object_get_role(root), ATK_ROLE_APPLICATION);
    EXPECT_STREQ(atk_object_get_name(root), "Atomarium");
    AtkObject* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(atk_object_get_role(window), ATK_ROLE_FRAME);
    EXPECT_STREQ(atk_object_get_name(window), "Atomarium");

    // An empty name takes the first object of that role, whatever it is called; an empty
    // description expects that there is none.
    const struct {
        AtkRole role;
        const char* name;
        const char* description;
    } objects[] = {
        {ATK_ROLE_PUSH_BUTTON, "H", "Hydrogen, element 1"},
        {ATK_ROLE_PUSH_BUTTON, "He", "Helium, element 2"},
        {ATK_ROLE_PUSH_BUTTON, "Lu", "Lutetium, element 71"},
        {ATK_ROLE_PUSH_BUTTON, "Uun", "Ununnilium, element 110"},
        {ATK_ROLE_PUSH_BUTTON, "Uub", "Ununbium, element 112"},
        {ATK_ROLE_PUSH_BUTTON, "About", ""},
        {ATK_ROLE_PANEL, "Elements", ""},
        {ATK_ROLE_PAGE_TAB_LIST, "", ""},
        {ATK_ROLE_PAGE_TAB, "General", ""},
        {ATK_ROLE_ENTRY, "name:", ""},
        {ATK_ROLE_LABEL, "additional information:", ""},
        {ATK_ROLE_SCROLL_PANE, "", ""},
        {ATK_ROLE_SCROLL_BAR, "", ""},
        // The text area is named by its caption.
        {ATK_ROLE_TEXT, "additional information:", ""},
    };
    for (const auto& o : objects) {
        AtkObject* object = Find(o.role, o.name);
        ASSERT_NE(object, nullptr) << atk_role_get_name(o.role) << " " << o.name;
        EXPECT_EQ(Description(object), o.description) << o.name;
    }
    // Each button is one "click", which the window carries out as a push.
    AtkObject* he = Find(ATK_ROLE_PUSH_BUTTON, "He");
    ASSERT_TRUE(ATK_IS_ACTION(he));
    ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(he)), 1);
    EXPECT_STREQ(atk_action_get_name(ATK_ACTION(he), 0), "click");
    EXPECT_TRUE(HasState(he, ATK_STATE_FOCUSABLE));
    EXPECT_TRUE(HasState(he, ATK_STATE_SHOWING));
    // What is visible: the window's root view is no larger than the window.
    gint wx, wy, ww, wh;
    // Both rectangles are asked for in screen coordinates, which makes them comparable: for a
    // window at x = 100 and 700 wide, the view's right edge, x + w, may be at most 800.
    atk_component_get_extents(ATK_COMPONENT(window), &wx, &wy, &ww, &wh, ATK_XY_SCREEN);
    AtkObject* rootView = atk_object_ref_accessible_child(window, 0);
    g_object_unref(rootView);
    gint x, y, w, h;
    atk_component_get_extents(ATK_COMPONENT(rootView), &x, &y, &w, &h, ATK_XY_SCREEN);
    EXPECT_GE(x, wx);
    EXPECT_GE(y, wy);
    EXPECT_LE(x + w, wx + ww);
    EXPECT_LE(y + h, wy + wh);
}

TEST_F(AtkMappingTest, LabelsAndUnitsAreTiedToTheirFields) {
    // The text area and its caption have the same name, so only the role tells them apart. The
    // relation is then checked from both ends.
    AtkObject* area = Find(ATK_ROLE_TEXT, "additional information:");
    AtkObject* caption = Find(ATK_ROLE_LABEL, "additional information:");
    ASSERT_NE(area, nullptr);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(Related(area, ATK_RELATION_LABELLED_BY), std::vector<AtkObject*>{caption});
    EXPECT_EQ(Related(caption, ATK_RELATION_LABEL_FOR), std::vector<AtkObject*>{area});
    // A focused scroll view gives its focus to the text it shows, which a reader reads.
    AtkObject* pane = atk_object_get_parent(area);
    ASSERT_EQ(atk_object_get_role(pane), ATK_ROLE_SCROLL_PANE);
    // The focus is asked of the pane, but it is the area that must hold it in the tree published
    // next.
    ASSERT_TRUE(atk_component_grab_focus(ATK_COMPONENT(pane)));
    Publish();
    EXPECT_TRUE(HasState(area, ATK_STATE_FOCUSED));
    EXPECT_FALSE(HasState(pane, ATK_STATE_FOCUSED));

    // The fields with units stand on the Nuclear page, which has to be shown before they can be
    // found.
    Perform(ShotAction::Kind::Tab, "Nuclear");
    const struct {
        const char* field;
        const char* unit;
    } units[] = {{"atomic volume:", "cm³/mol"},
                 {"atomic radius:", "Å (Angstom)"},
                 {"covalent radius:", "Å"}};
    for (const auto& u : units) {
        AtkObject* field = Find(ATK_ROLE_ENTRY, u.field);
        // Find compares whole names, so "Å" does not stop at the label "Å (Angstom)".
        AtkObject* unit = Find(ATK_ROLE_LABEL, u.unit);
        ASSERT_NE(field, nullptr) << u.field;
        ASSERT_NE(unit, nullptr) << u.unit;
        EXPECT_EQ(Description(field), u.unit);
        EXPECT_EQ(Related(field, ATK_RELATION_DESCRIBED_BY), std::vector<AtkObject*>{unit});
        EXPECT_EQ(Related(unit, ATK_RELATION_DESCRIPTION_FOR), std::vector<AtkObject*>{field});
    }
    EXPECT_NE(Find(ATK_ROLE_TEXT, "known stable isotopes (naturally occuring):"), nullptr);
}

TEST_F(AtkMappingTest, ClickActionPushesTheButton) {
    AtkObject* he = Find(ATK_ROLE_PUSH_BUTTON, "He");
    ASSERT_NE(he, nullptr);
    ASSERT_TRUE(atk_action_do_action(ATK_ACTION(he), 0));
    Publish();
    AtkObject* name = Find(ATK_ROLE_ENTRY, "name:");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Text(name), "Helium");
    // A tab's click shows its page.
    AtkObject* nuclear = Find(ATK_ROLE_PAGE_TAB, "Nuclear");
    ASSERT_TRUE(atk_action_do_action(ATK_ACTION(nuclear), 0));
    Publish();
    // `nuclear` was found before the new tree was published: the bridge has to keep the same
    // object for the same tab, or this would read an outdated one.
    EXPECT_TRUE(HasState(nuclear, ATK_STATE_SELECTED));
    // The search starts at the tab, which shows that the page hangs below its own tab and not
    // elsewhere in the window.
    EXPECT_NE(Find(ATK_ROLE_ENTRY, "atomic radius:", nuclear), nullptr);
}

// What a reader follows on the way to helium's Nuclear page: the focus moving to the
// button typed, then to each page tab as it is selected.
TEST_F(AtkMappingTest, EachStepIsAnnouncedByFocusAndSelection) {
    Perform(ShotAction::Kind::Type, "he");
    AtkObject* he = Find(ATK_ROLE_PUSH_BUTTON, "He");
    EXPECT_TRUE(Saw("state-change", he, "focused", true));
    EXPECT_EQ(Description(he), "Helium, element 2");

    Perform(ShotAction::Kind::Key, "Ctrl+PageDown");
    AtkObject* general = Find(ATK_ROLE_PAGE_TAB, "General");
    AtkObject* physical = Find(ATK_ROLE_PAGE_TAB, "Physical");
    AtkObject* list = Find(ATK_ROLE_PAGE_TAB_LIST);
    // The move of the focus takes two signals, the loss on the button and the gain on the tab, and
    // a reader needs both.
    EXPECT_TRUE(Saw("state-change", he, "focused", false));
    EXPECT_TRUE(Saw("state-change", physical, "focused", true));
    EXPECT_TRUE(Saw("state-change", physical, "selected", true));
    EXPECT_TRUE(Saw("state-change", general, "selected", false));
    // The focus is the tab's, not the list's: only one object holds it.
    EXPECT_TRUE(HasState(physical, ATK_STATE_FOCUSED));
    EXPECT_FALSE(HasState(list, ATK_STATE_FOCUSED));

    // From here the checks are about the second key press alone; the signals of the first can no
    // longer satisfy them.
    events.clear();
    Perform(ShotAction::Kind::Key, "Ctrl+PageDown");
    AtkObject* thermo = Find(ATK_ROLE_PAGE_TAB, "Thermodynamical");
    EXPECT_TRUE(Saw("state-change", physical, "focused", false));
    EXPECT_TRUE(Saw("state-change", thermo, "focused", true));
    EXPECT_TRUE(Saw("state-change", thermo, "selected", true));
}

TEST_F(AtkMappingTest, ActivationAndDeactivationAreTold) {
    AtkObject* window = Window();
    // The window has to start out active, otherwise deactivating it would change nothing and no
    // signal could be expected.
    ASSERT_TRUE(HasState(window, ATK_STATE_ACTIVE));
    Perform(ShotAction::Kind::Deactivate);
    EXPECT_TRUE(Saw("deactivate", window));
    EXPECT_FALSE(Saw("activate", window));
    EXPECT_TRUE(Saw("state-change", window, "active", false));
    // Without this the "deactivate" recorded above would still be in the list and fail the last
    // check.
    events.clear();
    Perform(ShotAction::Kind::Activate);
    EXPECT_TRUE(Saw("activate", window));
    EXPECT_FALSE(Saw("deactivate", window));
}

} // namespace
