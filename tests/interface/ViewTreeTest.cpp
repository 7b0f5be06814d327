// The view tree: the order of the attach and detach hooks, moving and re-attaching
// views, ownership, resizing modes and coordinate conversion.

#include "tests/interface/EventLog.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/BWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::string>;

// Writes each hook it gets into the log, with its name.
class RecordingView : public BView {
public:
    // The log is held by reference and must outlive the view. With the default `flags` of 0 the
    // view gets no frame hooks; tests that want them pass `B_FRAME_EVENTS`. `deaths` may stay null
    // when nobody counts destructions.
    RecordingView(const char* name, EventLog& log, BRect frame = BRect(0, 0, 9, 9),
                  uint32 flags = 0, int* deaths = nullptr)
        : BView(frame, name, B_FOLLOW_LEFT | B_FOLLOW_TOP, flags), fLog(log), fDeaths(deaths) {}
    ~RecordingView() override {
        if (fDeaths != nullptr)
            ++*fDeaths;
    }

    void AttachedToWindow() override { Record("attached"); }
    void AllAttached() override { Record("all-attached"); }
    void DetachedFromWindow() override { Record("detached"); }
    void AllDetached() override { Record("all-detached"); }
    // Records first, then lets `BView` make the change. The call with false also comes from the
    // toolkit when a focused view leaves its window, which is how "unfocus" gets into the log
    // without a test asking for it.
    void MakeFocus(bool focus) override {
        Record(focus ? "focus" : "unfocus");
        BView::MakeFocus(focus);
    }
    void FrameMoved(BPoint where) override {
        Record("moved " + std::to_string(int(where.x)) + "," + std::to_string(int(where.y)));
    }
    void FrameResized(float width, float height) override {
        Record("resized " + std::to_string(int(width)) + "x" + std::to_string(int(height)));
    }

protected:
    // Entries read hook first, then view name, as in "attached A" or "moved 5,6 parent"; the
    // expected lists below depend on this form.
    void Record(const std::string& what) { fLog.Add(what + " " + Name()); }

private:
    EventLog& fLog;
    int* fDeaths;
};

// Adds its children on its first attachment only, as the application's containers do.
class ContainerView : public RecordingView {
public:
    // The children are plain pointers here. They join the tree, and its ownership, only when the
    // first attachment passes them to `AddChild`.
    ContainerView(const char* name, EventLog& log, std::vector<BView*> children)
        : RecordingView(name, log), fChildren(std::move(children)) {}

    // The base class logs "attached" before any child is added, so the container's entry precedes
    // those of its children.
    void AttachedToWindow() override {
        RecordingView::AttachedToWindow();
        // Detaching leaves the children in place, so a later attachment finds them already there
        // and the toolkit's own walk over the subtree reaches them.
        if (!fAdded) {
            for (BView* child : fChildren)
                AddChild(child);
            fAdded = true;
        }
    }

private:
    std::vector<BView*> fChildren;
    bool fAdded = false;
};

// Gives each test a started headless driver and a shown, idle window. Tests change the tree
// through `Logged`, which returns the hooks that ran, and read it back under `WithLock`. The log
// is destroyed before the driver, as members go in reverse order, so the driver is stopped in
// `TearDown`, while views can still write to the log.
class ViewTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver.Start();
        // The edges are inclusive, so the content is 200 by 200 pixels with its origin at screen
        // (100, 50). The conversion test counts on that origin.
        window = new BWindow(BRect(100, 50, 299, 249), "Tree", B_TITLED_WINDOW, 0);
        window->Show();
        driver.WaitUntilIdle();
    }
    void TearDown() override { driver.Stop(); }

    // Runs `body` with the window locked and returns what the hooks logged.
    template <class Body>
    Entries Logged(Body body) {
        driver.WithLock(window, body);
        // Waits after `WithLock` has returned, so that work the body left for the window's thread
        // is done before the log is read.
        driver.WaitUntilIdle();
        // `Take` also empties the log. Tests call `Logged` and drop the result to clear away
        // set-up entries, so that the next call shows only its own hooks.
        return log.Take();
    }

    HeadlessDriver driver;
    BWindow* window = nullptr;
    EventLog log;
};

TEST_F(ViewTreeTest, AttachRunsAttachedTopDownThenAllAttachedBottomUp) {
    auto* a = new RecordingView("A", log);
    auto* b = new RecordingView("B", log);
    b->AddChild(new RecordingView("C", log));
    a->AddChild(b);
    a->AddChild(new RecordingView("D", log));
    EXPECT_TRUE(log.Take().empty()) << "no hooks before the tree reaches a window";

    // Two walks over A(B(C), D): the first visits a parent before its children, A B C D; the
    // second visits it after them, C B D A.
    EXPECT_EQ(Logged([&] { window->AddChild(a); }),
              (Entries{"attached A", "attached B", "attached C", "attached D", "all-attached C",
                       "all-attached B", "all-attached D", "all-attached A"}));
    driver.WithLock(window, [&] {
        EXPECT_EQ(a->Window(), window);
        EXPECT_EQ(b->ChildAt(0)->Window(), window);
        EXPECT_EQ(b->Looper(), window);
        // The handler chain climbs from a view to its parent, and from a top-level view to the
        // window.
        EXPECT_EQ(b->NextHandler(), a);
        EXPECT_EQ(a->NextHandler(), window);
        EXPECT_EQ(a->Parent(), nullptr) << "a view added to the window itself has no parent";
    });
}

TEST_F(ViewTreeTest, DetachRunsDetachedTopDownThenAllDetachedBottomUp) {
    auto* a = new RecordingView("A", log);
    auto* b = new RecordingView("B", log);
    b->AddChild(new RecordingView("C", log));
    a->AddChild(b);
    a->AddChild(new RecordingView("D", log));
    int32 handlers = 0;
    Logged([&] {
        // Counted before the tree goes in; the same number after the removal shows that none of
        // the four views is still registered with the window.
        handlers = window->CountHandlers();
        window->AddChild(a);
    });

    EXPECT_EQ(Logged([&] { EXPECT_TRUE(window->RemoveChild(a)); }),
              (Entries{"detached A", "detached B", "detached C", "detached D", "all-detached C",
                       "all-detached B", "all-detached D", "all-detached A"}));
    driver.WithLock(window, [&] {
        EXPECT_EQ(window->CountHandlers(), handlers);
        EXPECT_EQ(a->Window(), nullptr);
        EXPECT_EQ(b->Looper(), nullptr);
        EXPECT_EQ(a->CountChildren(), 2) << "detaching keeps the subtree together";
    });
    // `RemoveChild` gives the subtree back to the caller. Deleting A takes B, C and D with it.
    delete a;
}

TEST_F(ViewTreeTest, ContainerAddingChildrenInItsHookAttachesEachOnceAcrossReattachment) {
    auto* page =
        new ContainerView("page", log, {new RecordingView("X", log), new RecordingView("Y", log)});
    auto* holder = new RecordingView("holder", log);
    EXPECT_EQ(Logged([&] { window->AddChild(holder); }),
              (Entries{"attached holder", "all-attached holder"}));

    const Entries firstAttach{"attached page", "attached X",     "all-attached X",
                              "attached Y",    "all-attached Y", "all-attached page"};
    // The page already has its window when its hook adds X, so X gets both of its hooks at once,
    // before Y is added. The page's own "all-attached" comes after both.
    EXPECT_EQ(Logged([&] { holder->AddChild(page); }), firstAttach);

    // The tab view's switch: take the page out and put it back, again and again.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Logged([&] { page->RemoveSelf(); }),
                  (Entries{"detached page", "detached X", "detached Y", "all-detached X",
                           "all-detached Y", "all-detached page"}));
        // X and Y now belong to the page before it is attached, so the usual two walks apply:
        // "attached" for all three, then "all-attached" from the children up.
        EXPECT_EQ(Logged([&] { holder->AddChild(page); }),
                  (Entries{"attached page", "attached X", "attached Y", "all-attached X",
                           "all-attached Y", "all-attached page"}));
    }
    driver.WithLock(window, [&] {
        EXPECT_EQ(page->CountChildren(), 2);
        EXPECT_EQ(holder->CountChildren(), 1);
    });
}

TEST_F(ViewTreeTest, AddingAViewThatIsAlreadyInTheTreeMovesIt) {
    auto* first = new RecordingView("first", log);
    auto* second = new RecordingView("second", log);
    auto* moving = new RecordingView("moving", log);
    Logged([&] {
        window->AddChild(first);
        window->AddChild(second);
        first->AddChild(moving);
    });

    // Adding it where it already is changes nothing.
    EXPECT_TRUE(Logged([&] { first->AddChild(moving); }).empty());
    // A move within one window is still a full detach followed by a full attach, not just a change
    // of parent.
    EXPECT_EQ(Logged([&] { second->AddChild(moving); }),
              (Entries{"detached moving", "all-detached moving", "attached moving",
                       "all-attached moving"}));
    driver.WithLock(window, [&] {
        EXPECT_EQ(first->CountChildren(), 0);
        EXPECT_EQ(second->CountChildren(), 1);
        EXPECT_EQ(moving->Parent(), second);
        // A view cannot become its own descendant.
        moving->AddChild(second);
        // `second` is the parent of `moving`, so the call above would close a loop. It is refused
        // and both views stay where they were; the null parent means `second` still sits directly
        // in the window.
        EXPECT_EQ(second->Parent(), nullptr);
        EXPECT_EQ(moving->CountChildren(), 0);
    });
}

TEST_F(ViewTreeTest, InsertingBeforeASiblingAndWalkingSiblings) {
    BView* a = new BView(BRect(0, 0, 5, 5), "a", B_FOLLOW_NONE, 0);
    BView* b = new BView(BRect(0, 0, 5, 5), "b", B_FOLLOW_NONE, 0);
    BView* c = new BView(BRect(0, 0, 5, 5), "c", B_FOLLOW_NONE, 0);
    BView* parent = new BView(BRect(0, 0, 50, 50), "parent", B_FOLLOW_NONE, 0);
    parent->AddChild(a);
    parent->AddChild(c);
    // The second argument names the sibling to insert before, so b lands between a and c although
    // it was added last.
    parent->AddChild(b, c);
    EXPECT_EQ(parent->ChildAt(0), a);
    EXPECT_EQ(parent->ChildAt(1), b);
    EXPECT_EQ(parent->ChildAt(2), c);
    EXPECT_EQ(parent->ChildAt(3), nullptr);
    EXPECT_EQ(b->NextSibling(), c);
    EXPECT_EQ(b->PreviousSibling(), a);
    EXPECT_EQ(a->PreviousSibling(), nullptr);
    EXPECT_EQ(c->NextSibling(), nullptr);
    EXPECT_EQ(parent->FindView("c"), c);
    EXPECT_EQ(parent->FindView("nothing"), nullptr);
    delete parent;
}

TEST_F(ViewTreeTest, ViewsDieWithTheirParentAndWithTheWindow) {
    int deaths = 0;
    auto* outer = new RecordingView("outer", log, BRect(0, 0, 9, 9), 0, &deaths);
    outer->AddChild(new RecordingView("inner", log, BRect(0, 0, 9, 9), 0, &deaths));
    // This tree never reached a window, so the deletion alone accounts for both deaths, and no
    // hooks are logged.
    delete outer;
    EXPECT_EQ(deaths, 2);

    deaths = 0;
    auto* top = new RecordingView("top", log, BRect(0, 0, 9, 9), 0, &deaths);
    top->AddChild(new RecordingView("child", log, BRect(0, 0, 9, 9), 0, &deaths));
    Logged([&] { window->AddChild(top); });
    // `Quit` is called with the window locked. No `Unlock` follows, because the window is gone
    // afterwards.
    ASSERT_TRUE(window->Lock());
    window->Quit();
    driver.WaitUntilIdle();
    EXPECT_EQ(deaths, 2);
    // The entries show the detach hooks running while the views are still whole: once `~BView`
    // runs, a virtual call no longer reaches the overrides in `RecordingView`.
    EXPECT_EQ(log.Take(), (Entries{"detached top", "detached child", "all-detached child",
                                   "all-detached top"}));
    EXPECT_FALSE(driver.HasWindow(window));
}

TEST_F(ViewTreeTest, RemovingTheFocusViewTakesTheFocusAway) {
    auto* holder = new RecordingView("holder", log, BRect(0, 0, 99, 99));
    auto* field = new RecordingView("field", log, BRect(0, 0, 9, 9), B_NAVIGABLE);
    holder->AddChild(field);
    Logged([&] {
        window->AddChild(holder);
        field->MakeFocus(true);
    });
    EXPECT_EQ(Logged([&] {
                  EXPECT_EQ(window->CurrentFocus(), field);
                  // Removes the parent, not the focused view itself, so the window has to notice
                  // that its focus lies somewhere inside the departing subtree. The field is
                  // unfocused before the first "detached".
                  holder->RemoveSelf();
                  EXPECT_EQ(window->CurrentFocus(), nullptr);
                  EXPECT_FALSE(field->IsFocus());
              }),
              (Entries{"unfocus field", "detached holder", "detached field", "all-detached field",
                       "all-detached holder"}));
    // Keys with no focus view go nowhere, and the window still works.
    driver.PressKey("x");
    driver.WaitUntilIdle();
    Logged([&] { window->AddChild(holder); });
    driver.PressKey("Tab");
    driver.WaitUntilIdle();
    // One Tab is enough, as `field` is the only view here with `B_NAVIGABLE`.
    driver.WithLock(window, [&] { EXPECT_EQ(window->CurrentFocus(), field); });
}

TEST_F(ViewTreeTest, ResizingFollowsEachChildsResizingMode) {
    struct Case {
        uint32 mode;
        BRect expected; // after the parent (0, 0, 100, 100) grows by 20 x 10
    };
    // The child starts at (10, 10, 30, 30). Following the right edge shifts it by the full 20, to
    // 30..50; following left and right moves only its right edge, to 10..50; centring shifts it by
    // half the growth, 10 across and 5 down.
    const Case cases[] = {
        {B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 10, 30, 30)},
        {B_FOLLOW_NONE, BRect(10, 10, 30, 30)},
        {B_FOLLOW_RIGHT | B_FOLLOW_TOP, BRect(30, 10, 50, 30)},
        {B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(10, 10, 50, 30)},
        {B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, BRect(10, 20, 30, 40)},
        {B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, BRect(10, 10, 30, 40)},
        {B_FOLLOW_ALL_SIDES, BRect(10, 10, 50, 40)},
        {B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(20, 15, 40, 35)},
    };
    for (const Case& c : cases) {
        // The parent lives on the stack and deletes its children at the end of each round, so they
        // must come from the heap.
        BView parent(BRect(0, 0, 100, 100), "parent", B_FOLLOW_NONE, 0);
        auto* child = new BView(BRect(10, 10, 30, 30), "child", c.mode, 0);
        auto* grandchild = new BView(BRect(0, 0, 20, 20), "grandchild", B_FOLLOW_ALL_SIDES, 0);
        child->AddChild(grandchild);
        parent.AddChild(child);
        parent.ResizeBy(20, 10);
        EXPECT_EQ(child->Frame(), c.expected) << "mode " << std::hex << c.mode;
        // The grandchild follows its own parent's change of size.
        EXPECT_EQ(grandchild->Frame(), BRect(0, 0, c.expected.Width(), c.expected.Height()))
            << "mode " << std::hex << c.mode;
    }
}

TEST_F(ViewTreeTest, FrameHooksRunOnlyWithFrameEvents) {
    auto* parent = new RecordingView("parent", log, BRect(0, 0, 99, 99), B_FRAME_EVENTS);
    auto* follower = new RecordingView("follower", log, BRect(0, 0, 9, 9), B_FRAME_EVENTS);
    // The `RecordingView` constructor fixes the mode to left and top, so a mode that stretches has
    // to be set afterwards.
    follower->SetResizingMode(B_FOLLOW_ALL_SIDES);
    auto* quiet = new RecordingView("quiet", log, BRect(0, 0, 9, 9), 0);
    quiet->SetResizingMode(B_FOLLOW_ALL_SIDES);
    parent->AddChild(follower);
    parent->AddChild(quiet);
    Logged([&] { window->AddChild(parent); });

    // Widths are right minus left: the parent goes from 99x99 to 109x119 and the follower from 9x9
    // to 19x29, logged before its parent. The move leaves the children's frames alone, as those
    // are relative to the parent. The last two calls ask for the present position and size, so
    // they log nothing.
    EXPECT_EQ(Logged([&] {
                  parent->MoveTo(5, 6);
                  parent->ResizeBy(10, 20);
                  parent->MoveBy(0, 0);
                  parent->ResizeTo(109, 119);
              }),
              (Entries{"moved 5,6 parent", "resized 19x29 follower", "resized 109x119 parent"}));
}

TEST_F(ViewTreeTest, ConversionsThroughScrolledParentsAndTheWindow) {
    auto* outer = new BView(BRect(10, 20, 109, 119), "outer", B_FOLLOW_NONE, 0);
    auto* inner = new BView(BRect(5, 5, 54, 54), "inner", B_FOLLOW_NONE, 0);
    outer->AddChild(inner);
    driver.WithLock(window, [&] {
        window->AddChild(outer);
        outer->ScrollTo(3, 4);
        // Scrolling shifts the bounds by (3, 4) and keeps their size; the frame in the parent
        // stays put.
        EXPECT_EQ(outer->Bounds(), BRect(3, 4, 102, 103));
        // Only inner's own frame origin and scroll offset count here: (1, 1) + (5, 5). Outer's
        // scrolling matters one level further up.
        EXPECT_EQ(inner->ConvertToParent(BPoint(1, 1)), BPoint(6, 6));
        // A scrolled view's own points, in its parent: its scroll offset counts.
        EXPECT_EQ(outer->ConvertToParent(BPoint(3, 4)), BPoint(10, 20));
        EXPECT_EQ(outer->ConvertFromParent(BPoint(10, 20)), BPoint(3, 4));
        // Window content starts at (100, 50); outer shows its (3, 4) at (10, 20).
        EXPECT_EQ(inner->ConvertToScreen(BPoint(1, 1)), BPoint(100 + 10 + 6 - 3, 50 + 20 + 6 - 4));
        EXPECT_EQ(inner->ConvertFromScreen(BPoint(113, 72)), BPoint(1, 1));
        EXPECT_EQ(outer->ConvertToScreen(BRect(3, 4, 5, 6)), BRect(110, 70, 112, 72));
        EXPECT_EQ(window->ConvertFromScreen(BPoint(100, 50)), BPoint(0, 0));
        // Takes window coordinates: (13, 22) is inner's (1, 1) from above, without the window's
        // screen origin.
        EXPECT_EQ(window->FindView(BPoint(10 + 6 - 3, 20 + 6 - 4)), inner);
        // This is outer's top left corner, its own point (3, 4), which lies just outside inner's
        // frame starting at (5, 5).
        EXPECT_EQ(window->FindView(BPoint(10, 20)), outer);
        // Inside the window but past outer's right and bottom edges, 109 and 119, so no view is
        // found.
        EXPECT_EQ(window->FindView(BPoint(150, 150)), nullptr);
        EXPECT_EQ(window->FindView("inner"), inner);
    });
}

} // namespace
