// The accessible tree that windows build of their views, and the actions carried out
// on it, on the headless display with the real application.

#include "app/WindowPTEC.h"
#include "kit/VEKTips.h"
#include "toolkit/accessibility/Accessibility.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/interface/AccessibleTreeBuilder.h"
#include "toolkit/interface/BAlert.h"
#include "tools/ShotRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Nodes = std::vector<const AccessibleNode*>;

// Each test owns a runner with the application in it, builds a snapshot of a window's tree, looks
// nodes up by role and name, and sends actions back through the messenger the snapshot carries. A
// snapshot does not follow the window: after an action or an input a new one has to be built to
// see the effect. Node pointers point into the snapshot's own vector, so they must not be used
// once the snapshot they came from has been replaced.
class AccessibleTreeTest : public ::testing::Test {
protected:
    // Work still queued is finished here, before the runner is destroyed with the fixture; a
    // window that does not settle fails the test.
    void TearDown() override { EXPECT_TRUE(runner.WaitUntilIdle()); }

    // The tree of `window` (the main window when null), built as the window does.
    std::shared_ptr<AccessibleSnapshot> Tree(BWindow* window = nullptr) {
        if (window == nullptr)
            window = runner.MainWindow();
        // Null is returned both when there is no main window and when the window cannot be locked.
        // The lock is held while the views are walked, so that the window's own thread cannot
        // change them halfway.
        if (window == nullptr || !window->Lock())
            return nullptr;
        auto tree = AccessibleTreeBuilder::Build(*window);
        window->Unlock();
        return tree;
    }

    // The first node of that role (and name, when given), in tree order.
    static const AccessibleNode* Find(const AccessibleSnapshot& tree, AccessibleRole role,
                                      const std::string& name = {}, int32 under = 0) {
        // The search starts with the children of `under`, so that node itself is not a candidate:
        // with the default 0 the window's node is not found, and the tests read nodes[0] for it.
        for (const AccessibleNode* node : Below(tree, under)) {
            if (node->role == role && (name.empty() || node->name == name))
                return node;
        }
        return nullptr;
    }

    // Goes through the vector as stored instead of following child links, so unlike Find it also
    // considers the window's node.
    static Nodes All(const AccessibleSnapshot& tree, AccessibleRole role) {
        Nodes found;
        for (const AccessibleNode& node : tree.nodes) {
            if (node.role == role)
                found.push_back(&node);
        }
        return found;
    }

    static Nodes Below(const AccessibleSnapshot& tree, int32 index) {
        Nodes found;
        // The walk is a std::function so that the lambda can call itself by name. A node is added
        // before its descendants: if 0 has the children 1 and 4, and 1 has 2 and 3, the result is
        // 1, 2, 3, 4. It ends only because the links form a tree.
        std::function<void(int32)> walk = [&](int32 i) {
            for (int32 child : tree.nodes[i].children) {
                found.push_back(&tree.nodes[child]);
                walk(child);
            }
        };
        walk(index);
        return found;
    }

    static int32 IndexOf(const AccessibleSnapshot& tree, const AccessibleNode* node) {
        return int32(node - tree.nodes.data());
    }

    // Sends what the bridge sends for an action, and waits until it is done.
    void Act(const AccessibleSnapshot& tree, const AccessibleNode& node, const char* action,
             int32 from = 0, int32 to = 0) {
        // View and item come from the snapshot, so the message names its target as it was when the
        // tree was built; the view may have left the window since. `from` and `to` go along with
        // any action and carry a range for "select".
        BMessage message(Accessibility::kActionMessage);
        message.AddInt64("view", int64(node.view));
        message.AddInt32("item", node.item);
        message.AddString("action", action);
        message.AddInt32("from", from);
        message.AddInt32("to", to);
        ASSERT_EQ(tree.messenger.SendMessage(&message), B_OK);
        // Sending does not wait for the message to be handled. Without this wait the next tree
        // could still show the state before the action. A failed ASSERT leaves only this helper;
        // the calling test goes on.
        ASSERT_TRUE(runner.WaitUntilIdle());
    }

    // Drives the application by simulated input through the runner, not by the accessibility
    // message that Act sends.
    void Perform(ShotAction::Kind kind, const std::string& text = {}, BPoint point = {}) {
        ShotAction action;
        action.kind = kind;
        action.text = text;
        action.point = point;
        std::string error;
        ASSERT_TRUE(runner.Perform(action, &error)) << error;
    }

    // Returns the frontmost alert, or null when none is open. The lock covers only the check of
    // the window's type, so the pointer is good only as long as the alert stays open.
    BAlert* ShownAlert() {
        for (const ShotRunner::ScreenWindow& entry : runner.WindowsFrontToBack()) {
            if (entry.window != nullptr && entry.window->Lock()) {
                auto* alert = dynamic_cast<BAlert*>(entry.window);
                entry.window->Unlock();
                if (alert != nullptr)
                    return alert;
            }
        }
        return nullptr;
    }

    ShotRunner runner;
};

// Keeps the order of the children, so comparing the result with a list checks the order as well as
// the names.
std::vector<std::string> NamesOf(const AccessibleSnapshot& tree, const AccessibleNode& node) {
    std::vector<std::string> names;
    for (int32 child : node.children)
        names.push_back(tree.nodes[child].name);
    return names;
}

TEST_F(AccessibleTreeTest, MainWindowDescribesEveryControlWhereItIs) {
    auto tree = Tree();
    ASSERT_NE(tree, nullptr);
    const AccessibleNode& window = tree->nodes[0];
    EXPECT_EQ(window.role, AccessibleRole::Frame);
    EXPECT_EQ(window.name, "Atomarium");
    EXPECT_TRUE(window.states & kAccessibleActive);
    EXPECT_TRUE(window.states & kAccessibleShowing);

    // Every node is the child of its parent, once.
    for (size_t i = 1; i < tree->nodes.size(); ++i) {
        // The loop begins at 1 because the window's node is the root. A count of 0 would mean a
        // parent that does not know its child, a count of 2 a child listed twice.
        const auto& siblings = tree->nodes[tree->nodes[i].parent].children;
        EXPECT_EQ(std::count(siblings.begin(), siblings.end(), int32(i)), 1) << i;
    }

    const Nodes buttons = All(*tree, AccessibleRole::PushButton);
    // Counts the push buttons of the whole window, "About" among them and not just the elements,
    // so adding or removing one anywhere changes this number.
    EXPECT_EQ(buttons.size(), 113u);
    for (const AccessibleNode* button : buttons) {
        EXPECT_EQ(button->actions, std::vector<std::string>{"click"}) << button->name;
        EXPECT_TRUE(button->states & kAccessibleShowing) << button->name;
    }
    EXPECT_NE(Find(*tree, AccessibleRole::Panel, "Elements"), nullptr);
    EXPECT_NE(Find(*tree, AccessibleRole::Panel, "Atomic Data"), nullptr);
    // The hint's view has no size and nothing to show; it is left out.
    for (const AccessibleNode* panel : All(*tree, AccessibleRole::Panel))
        EXPECT_TRUE(panel->extents.IsValid() && panel->extents.Width() > 0);

    // A button's extents are where a click on it lands, in screen coordinates.
    const AccessibleNode* he = Find(*tree, AccessibleRole::PushButton, "He");
    ASSERT_NE(he, nullptr);
    const std::optional<BPoint> heOnScreen = runner.FindButton("He");
    ASSERT_TRUE(heOnScreen.has_value());
    EXPECT_TRUE(he->extents.Contains(*heOnScreen));
    // A BRect's width is right minus left: a button from 10 to 35 has the width 25 and covers 26
    // columns of pixels.
    EXPECT_EQ(he->extents.Width(), 25);

    // The tabs are the list's items; the page shown stands under the selected one.
    const AccessibleNode* tabs = Find(*tree, AccessibleRole::PageTabList);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(NamesOf(*tree, *tabs),
              (std::vector<std::string>{"General", "Physical", "Thermodynamical", "Electronic",
                                        "Nuclear"}));
    for (int32 child : tabs->children) {
        const AccessibleNode& tab = tree->nodes[child];
        EXPECT_EQ(tab.role, AccessibleRole::PageTab);
        // The comparison with the name works for both cases: "General" has to be selected and have
        // children, the other tabs have to be neither.
        EXPECT_EQ((tab.states & kAccessibleSelected) != 0, tab.name == "General") << tab.name;
        EXPECT_EQ(tab.children.empty(), tab.name != "General") << tab.name;
        EXPECT_TRUE(tab.extents.IsValid());
    }

    // An entry is one object named by its label, its text view a part of it.
    const int32 general = tabs->children[0];
    // The search is limited to the first tab, which the list of names above shows to be "General".
    const AccessibleNode* name = Find(*tree, AccessibleRole::Entry, "name:", general);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->children.empty());
    EXPECT_TRUE(name->hasText);
    EXPECT_EQ(name->text.text, "trivial name");
    EXPECT_TRUE(name->states & kAccessibleEditable);
    EXPECT_TRUE(name->states & kAccessibleSingleLine);
    const AccessibleNode* area = Find(*tree, AccessibleRole::Text, {}, general);
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(area->states & kAccessibleEditable); // the page's text areas are read-only
    EXPECT_NE(Find(*tree, AccessibleRole::Label, "additional information:", general), nullptr);
}

TEST_F(AccessibleTreeTest, FocusBelongsToTheEntryWhoseFieldHasIt) {
    auto tree = Tree();
    ASSERT_NE(tree, nullptr);
    const AccessibleNode* name = Find(*tree, AccessibleRole::Entry, "name:");
    ASSERT_NE(name, nullptr);
    const BRect frame = runner.MainWindow() != nullptr ? runner.MainWindow()->Frame() : BRect();
    // The point has to land on the part of the entry that takes the focus, hence 20 to the right
    // of the middle: extents from 100 to 300 give x = 220.
    const BPoint centre((name->extents.left + name->extents.right) / 2 + 20,
                        (name->extents.top + name->extents.bottom) / 2);
    // Extents are in screen coordinates, the click is relative to the window. With the frame's
    // corner at (50, 40), the point (220, 90) becomes (170, 50).
    Perform(ShotAction::Kind::Click, {}, centre - frame.LeftTop());

    // Collects the names of all focused nodes, so that comparing with a list of one also rules out
    // a second focus.
    auto focused = [](const AccessibleSnapshot& t) {
        std::vector<std::string> names;
        for (const AccessibleNode& node : t.nodes) {
            if (node.states & kAccessibleFocused)
                names.push_back(node.name);
        }
        return names;
    };
    tree = Tree();
    EXPECT_EQ(focused(*tree), std::vector<std::string>{"name:"});
    // An inactive window's focus view is no one's focus.
    Perform(ShotAction::Kind::Deactivate);
    tree = Tree();
    EXPECT_TRUE(focused(*tree).empty());
    EXPECT_FALSE(tree->nodes[0].states & kAccessibleActive);
}

TEST_F(AccessibleTreeTest, ClickOnHeFillsThePagesAsAPushDoes) {
    auto tree = Tree();
    const AccessibleNode* he = Find(*tree, AccessibleRole::PushButton, "He");
    ASSERT_NE(he, nullptr);
    Act(*tree, *he, "click");
    // `he` belonged to the snapshot replaced here and may not be used from now on.
    tree = Tree();
    const AccessibleNode* name = Find(*tree, AccessibleRole::Entry, "name:");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text.text, "Helium");
    EXPECT_EQ(Find(*tree, AccessibleRole::Entry, "symbol:")->text.text, "He");
}

TEST_F(AccessibleTreeTest, ClickOnATabSelectsItAndItsPageComes) {
    auto tree = Tree();
    const AccessibleNode* nuclear = Find(*tree, AccessibleRole::PageTab, "Nuclear");
    ASSERT_NE(nuclear, nullptr);
    Act(*tree, *nuclear, "click");
    tree = Tree();
    // Both tabs are looked up anew, because the earlier pointer went with the earlier tree.
    nuclear = Find(*tree, AccessibleRole::PageTab, "Nuclear");
    const AccessibleNode* general = Find(*tree, AccessibleRole::PageTab, "General");
    EXPECT_TRUE(nuclear->states & kAccessibleSelected);
    EXPECT_FALSE(general->states & kAccessibleSelected);
    EXPECT_FALSE(nuclear->children.empty());
    EXPECT_TRUE(general->children.empty());
    // The field stands on the General page, so not finding it anywhere shows that the page has
    // left the tree.
    EXPECT_EQ(Find(*tree, AccessibleRole::Entry, "name:"), nullptr);
}

TEST_F(AccessibleTreeTest, AboutOpensAnAlertThatReadsItsTextAndThanksAnswersIt) {
    auto tree = Tree();
    Act(*tree, *Find(*tree, AccessibleRole::PushButton, "About"), "click");
    BAlert* alert = ShownAlert();
    ASSERT_NE(alert, nullptr);
    auto alertTree = Tree(alert);
    ASSERT_NE(alertTree, nullptr);
    const AccessibleNode& window = alertTree->nodes[0];
    EXPECT_EQ(window.role, AccessibleRole::Alert);
    EXPECT_TRUE(window.states & kAccessibleModal);
    // rfind with position 0 can match only at the start, so a result of 0 means that the name
    // begins with this text.
    EXPECT_EQ(window.name.rfind("Atomarium - an interactive periodic table", 0), 0u) << window.name;
    // The untitled alert is named by its text, said once: not again as its description.
    const AccessibleNode* text = Find(*alertTree, AccessibleRole::Text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text.text, window.name);
    EXPECT_EQ(window.description, "");
    // It opens with its default button focused, so Space or Enter answers it at once.
    const AccessibleNode* thanks = Find(*alertTree, AccessibleRole::PushButton, "Thanks...");
    ASSERT_NE(thanks, nullptr);
    EXPECT_TRUE(thanks->states & kAccessibleDefault);
    EXPECT_TRUE(thanks->states & kAccessibleFocused);

    // The click closes the alert, so `alert` must not be used after this; `alertTree` is still
    // held and can be read.
    Act(*alertTree, *thanks, "click");
    EXPECT_EQ(ShownAlert(), nullptr);
}

TEST_F(AccessibleTreeTest, SelectAndFocusActionsReachTheEntryAndStaleOnesAreDropped) {
    auto tree = Tree();
    const AccessibleNode* latin = Find(*tree, AccessibleRole::Entry, "latin name:");
    ASSERT_NE(latin, nullptr);
    Act(*tree, *latin, "focus");
    Act(*tree, *latin, "select", 0, 10);
    // Kept apart from `tree`, which has to stay alive: the stale actions below use nodes of that
    // first snapshot.
    auto now = Tree();
    latin = Find(*now, AccessibleRole::Entry, "latin name:");
    EXPECT_TRUE(latin->states & kAccessibleFocused);
    EXPECT_EQ(latin->text.selectionStart, 0);
    EXPECT_EQ(latin->text.selectionEnd, 10);

    // The General page's fields leave the window with their page; an action sent to
    // one of them before that is dropped.
    const AccessibleNode* symbol = Find(*tree, AccessibleRole::Entry, "symbol:");
    Act(*tree, *Find(*tree, AccessibleRole::PageTab, "Physical"), "click");
    // Sending still succeeds, as Act asserts, since the messenger reaches the window; it is there
    // that the action finds no view and is dropped.
    Act(*tree, *symbol, "focus");
    Act(*tree, *symbol, "select", 0, 1);
    now = Tree();
    // This covers "latin name:" too, which had the focus until its page was taken away.
    for (const AccessibleNode& node : now->nodes)
        EXPECT_FALSE(node.states & kAccessibleFocused) << node.name;
}

TEST_F(AccessibleTreeTest, HintPopUpIsAToolTipNamedByItsText) {
    const char* hint = "Push any elements' button";
    // The test does not delete the window: a BWindow deletes itself when it quits.
    auto* popUp = new VEKTipsWindow(nullptr, BPoint(100, 100), hint);
    ASSERT_TRUE(runner.WaitUntilIdle());
    auto tree = Tree(popUp);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->nodes[0].role, AccessibleRole::ToolTip);
    EXPECT_EQ(tree->nodes[0].name, hint);
    const AccessibleNode* text = Find(*tree, AccessibleRole::Text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text.text, hint);
    // Quit has to be called with the window locked, and the lock goes with the window, so no
    // Unlock follows.
    ASSERT_TRUE(popUp->Lock());
    popUp->Quit();
}

} // namespace
