/*
 * Drives a tab view holding five recording pages and checks selection, layout, colour and
 * ownership. SetUp fills the tab view before adding it to the window, so the first page is
 * attached along with it. Changing tabs detaches one page and attaches another, which the pages'
 * hook counters make visible. Each page also counts its destruction in the fixture, so the last
 * tests can tell who deletes it. Input is sent outside Locked() and followed by Idle() before the
 * results are read.
 */
#include "tests/controls/ControlsHarness.h"
#include "tests/controls/RecordingPage.h"
#include "toolkit/interface/BStringView.h"
#include "toolkit/interface/BTab.h"
#include "toolkit/interface/BTabView.h"
#include "toolkit/interface/BWindow.h"

#include <atomic>
#include <string>
#include <vector>

namespace {

const char* const kPageNames[] = {"General", "Physical", "Thermodynamical", "Electronic",
                                  "Nuclear"};

// The application's arrangement: a tab view of 770 x 154 at (5, 15) inside a box-like
// parent, five recording pages handed over with tabs that have no view of their own.
class TabViewTest : public ControlsHarness {
protected:
    void SetUp() override {
        ControlsHarness::SetUp();
        window = OpenWindow(BRect(20, 20, 819, 219), [this](BWindow* w) {
            tabs = new BTabView(BRect(5, 15, 775, 169), "View", B_WIDTH_AS_USUAL,
                                B_FOLLOW_LEFT | B_FOLLOW_TOP);
            for (const char* name : kPageNames) {
                // `pages` only observes: the tab view takes over the page through its tab. The
                // index in `pages` matches the tab index until a tab is removed.
                auto* page = new RecordingPage(name, &destroyed);
                pages.push_back(page);
                tabs->AddTab(page, new BTab());
            }
            tabs->SetViewColor(211, 211, 211);
            w->AddChild(tabs);
        });
    }

    void ClickTab(int32 index) {
        BRect frame;
        // The frame is copied out under the lock, and the click is sent after the lock is
        // released. TabFrame is in the tab view's coordinates, which is why the click is aimed at
        // `tabs`.
        Locked(window, [&] { frame = tabs->TabFrame(index); });
        BPoint centre((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
        driver->Click(tabs, centre);
        Idle();
    }

    int32 Selection() {
        // No tab has index -1, so a lambda that did not run cannot be mistaken for a selection.
        int32 selection = -1;
        Locked(window, [&] { selection = tabs->Selection(); });
        return selection;
    }

    BWindow* window = nullptr;
    BTabView* tabs = nullptr;
    std::vector<RecordingPage*> pages;
    // The pages hold this counter's address, so they must be gone before the fixture is.
    std::atomic<int> destroyed{0};
};

TEST_F(TabViewTest, TitlesComeFromTheViewNamesAndTheFirstTabIsShown) {
    Locked(window, [&] {
        ASSERT_EQ(tabs->CountTabs(), 5);
        for (int32 i = 0; i < 5; i++) {
            EXPECT_STREQ(tabs->TabAt(i)->Label(), kPageNames[i]);
            EXPECT_EQ(tabs->ViewForTab(i), pages[i]);
        }
        EXPECT_EQ(tabs->Selection(), 0);
        EXPECT_TRUE(tabs->TabAt(0)->IsSelected());
        EXPECT_EQ(tabs->ContainerView()->CountChildren(), 1);
        EXPECT_EQ(tabs->ContainerView()->ChildAt(0), pages[0]);
        EXPECT_EQ(pages[0]->Window(), window);
        // Pages that are not selected belong to no window, though their tabs already exist.
        EXPECT_EQ(pages[1]->Window(), nullptr);
        // SetLabel wins over the view's name.
        tabs->TabAt(4)->SetLabel("Core");
        EXPECT_STREQ(tabs->TabAt(4)->Label(), "Core");
    });
}

TEST_F(TabViewTest, ClickingATabReattachesItsPageWithoutAddingChildrenTwice) {
    Locked(window, [&] { pages[0]->field->SetText("typed text"); });
    ClickTab(2);
    EXPECT_EQ(Selection(), 2);
    ClickTab(0);
    EXPECT_EQ(Selection(), 0);
    ClickTab(2);
    ClickTab(0);

    Locked(window, [&] {
        // Page 0 is attached when the window opens and again by both clicks on tab 0, making 3;
        // both clicks on tab 2 detach it. Page 2 is attached twice and detached twice. Page 1 was
        // never selected, so its hook never ran.
        EXPECT_EQ(pages[0]->attached, 3);
        EXPECT_EQ(pages[0]->allAttached, 3);
        EXPECT_EQ(pages[0]->detached, 2);
        EXPECT_EQ(pages[2]->attached, 2);
        EXPECT_EQ(pages[2]->detached, 2);
        EXPECT_EQ(pages[1]->attached, 0);
        for (RecordingPage* page : pages)
            EXPECT_LE(page->CountChildren(), 1) << page->Name();
        EXPECT_EQ(pages[0]->CountChildren(), 1);
        // The text set before the first click is still there, so the page and its child were kept
        // and not rebuilt.
        EXPECT_STREQ(pages[0]->field->Text(), "typed text");
        EXPECT_EQ(tabs->ContainerView()->CountChildren(), 1);
        EXPECT_EQ(tabs->ContainerView()->ChildAt(0), pages[0]);
        EXPECT_EQ(pages[2]->Window(), nullptr);
    });
}

TEST_F(TabViewTest, ArrowKeysMoveTheSelectionWhenFocused) {
    // Without the focus on the tab view, the key presses below would not reach it.
    Locked(window, [&] { tabs->MakeFocus(true); });
    driver->PressKey("Right");
    driver->PressKey("Right");
    Idle();
    EXPECT_EQ(Selection(), 2);
    driver->PressKey("Left");
    Idle();
    EXPECT_EQ(Selection(), 1);
    // The ends stop the selection.
    for (int i = 0; i < 3; i++)
        driver->PressKey("Left");
    Idle();
    EXPECT_EQ(Selection(), 0);
}

TEST_F(TabViewTest, PagesFitTheContainerAndTabsTheRow) {
    Locked(window, [&] {
        BView* container = tabs->ContainerView();
        BRect inside = container->Bounds();
        EXPECT_TRUE(inside.Contains(pages[0]->Frame()))
            << "container " << inside.right << " x " << inside.bottom;
        BRect frame = container->Frame();
        EXPECT_GE(frame.top, tabs->TabHeight());
        EXPECT_TRUE(tabs->Bounds().Contains(frame));
        // Tabs stand side by side in the row, left to right, each wide enough for its
        // title.
        for (int32 i = 0; i < tabs->CountTabs(); i++) {
            BRect tab = tabs->TabFrame(i);
            // The bottom edge of a tab may touch the container's top but not pass it: with
            // frame.top at 20, a bottom of 20 passes and 21 fails.
            EXPECT_LT(tab.bottom, frame.top + 1);
            EXPECT_GE(tab.Width(), tabs->StringWidth(kPageNames[i]));
            if (i > 0) {
                EXPECT_GT(tab.left, tabs->TabFrame(i - 1).left);
            }
        }
        EXPECT_LE(tabs->TabFrame(4).right, tabs->Bounds().right);
    });
}

TEST_F(TabViewTest, ContainerFollowsTheTabViewsColour) {
    Locked(window, [&] {
        EXPECT_EQ(tabs->ContainerView()->ViewColor(), make_color(211, 211, 211));
        // The colour is changed after the container exists, so a copy made once at construction
        // would not pass.
        tabs->SetViewColor(200, 100, 50);
        EXPECT_EQ(tabs->ContainerView()->ViewColor(), make_color(200, 100, 50));
    });
}

TEST_F(TabViewTest, ClosingTheWindowDeletesEveryPageShownOrNot) {
    ClickTab(3);
    // Quit() needs the window locked and deletes it, so there is no Unlock(). From here on
    // `window`, `tabs` and `pages` dangle, and only the fixture's own counter may be read.
    if (window->Lock())
        window->Quit();
    Idle();
    EXPECT_EQ(destroyed.load(), 5);
}

TEST_F(TabViewTest, RemoveTabHandsTheTabBackAndSelectsANeighbour) {
    BTab* removed = nullptr;
    Locked(window, [&] {
        tabs->Select(4);
        // The selected last tab is removed, so index 4 no longer exists and the selection has to
        // fall back to 3, whose page takes the container.
        removed = tabs->RemoveTab(4);
        EXPECT_EQ(tabs->CountTabs(), 4);
        EXPECT_EQ(tabs->Selection(), 3);
        EXPECT_EQ(pages[4]->Parent(), nullptr);
        EXPECT_EQ(tabs->ContainerView()->ChildAt(0), pages[3]);
    });
    // The caller owns the removed tab, and deleting it deletes its page as well. The counter reads
    // 1 because the other four pages are still in the tab view.
    delete removed;
    EXPECT_EQ(destroyed.load(), 1);
}

} // namespace
