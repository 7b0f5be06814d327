// Keyboard focus: where keys go, Tab and Shift+Tab through the navigable views, and a
// view that keeps Tab for itself.

#include "tests/interface/EventLog.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/BWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::string>;

// Writes each hook call to the shared log as one line of text, so a test can compare what several
// views saw, and in which order, with an exact list.
class KeyView : public BView {
public:
    KeyView(BRect frame, const char* name, uint32 flags, EventLog& log)
        : BView(frame, name, B_FOLLOW_NONE, flags), fLog(log) {}

    void KeyDown(const char* bytes, int32 numBytes) override {
        // Read from the window rather than the arguments: the message holds the fields the hook
        // isn't passed. With no current message the entry ends after the key.
        const BMessage* m = Window()->CurrentMessage();
        std::string entry = std::string("key ") + Name() + " ";
        entry += bytes[0] == B_TAB ? std::string("<tab>") : std::string(bytes, size_t(numBytes));
        if (m != nullptr) {
            // The mask drops every modifier but Shift and Control, so other modifier bits can't
            // change the expected text.
            entry += " byte " + std::to_string(int(m->GetInt32("raw_char"))) + " modifiers " +
                     std::to_string(m->GetInt32("modifiers") & (B_SHIFT_KEY | B_CONTROL_KEY));
            int8 byte = 0;
            // The suffix shows up only when the field is absent or differs from the first byte
            // passed in, which makes the exact comparisons in the tests fail.
            if (m->FindInt8("byte", &byte) != B_OK || byte != bytes[0])
                entry += " (no byte field)";
        }
        fLog.Add(entry);
        // Tab navigation happens in the base class, so a Tab that isn't passed on leaves the focus
        // where it is.
        if (!(keepsTab && bytes[0] == B_TAB))
            BView::KeyDown(bytes, numBytes);
    }
    void KeyUp(const char* bytes, int32) override {
        // Off by default, so tests that press keys need not list the releases too.
        if (logKeyUp)
            fLog.Add(std::string("up ") + Name() + " " + bytes);
    }
    void MakeFocus(bool focus = true) override {
        // Logged before the base call, which is what takes the focus from the old view. Moving it
        // from d to c therefore gives "focus c" and then "unfocus d".
        fLog.Add((focus ? "focus " : "unfocus ") + std::string(Name()));
        BView::MakeFocus(focus);
    }
    void MouseDown(BPoint) override { fLog.Add(std::string("down ") + Name()); }

    bool keepsTab = false;
    bool logKeyUp = false;

private:
    // The fixture's log, shared by its six views, so entries from different views keep their
    // order.
    EventLog& fLog;
};

// In hierarchy order: a, [b: c, d], hidden e, f; b is not navigable.
class FocusNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver.Start();
        window = new BWindow(BRect(100, 100, 299, 199), "Focus", B_TITLED_WINDOW, 0);
        a = new KeyView(BRect(0, 0, 19, 19), "a", B_NAVIGABLE, log);
        b = new KeyView(BRect(30, 0, 99, 49), "b", 0, log);
        c = new KeyView(BRect(0, 0, 19, 19), "c", B_NAVIGABLE, log);
        d = new KeyView(BRect(30, 0, 49, 19), "d", B_NAVIGABLE | B_WILL_DRAW, log);
        e = new KeyView(BRect(110, 0, 129, 19), "e", B_NAVIGABLE, log);
        f = new KeyView(BRect(140, 0, 159, 19), "f", B_NAVIGABLE, log);
        window->AddChild(a);
        b->AddChild(c);
        b->AddChild(d);
        window->AddChild(b);
        window->AddChild(e);
        window->AddChild(f);
        // Hidden before the window is shown, so Tab goes from d straight to f until a test shows
        // it.
        e->Hide();
        window->Show();
        driver.WaitUntilIdle();
    }
    void TearDown() override { driver.Stop(); }

    // Presses each key and returns the name of the focus view after each.
    std::vector<std::string> FocusAfter(const std::vector<std::string>& keys) {
        std::vector<std::string> names;
        for (const std::string& key : keys) {
            driver.PressKey(key);
            // Without the wait the focus could be read before the key was handled, and the name
            // would belong to an earlier key.
            driver.WaitUntilIdle();
            driver.WithLock(window, [&] {
                BView* focus = window->CurrentFocus();
                names.push_back(focus != nullptr ? focus->Name() : "none");
            });
        }
        return names;
    }

    HeadlessDriver driver;
    EventLog log;
    BWindow* window = nullptr;
    KeyView *a, *b, *c, *d, *e, *f;
};

TEST_F(FocusNavigationTest, TabVisitsNavigableViewsInHierarchyOrderAndWraps) {
    // With no focus at first, the first Tab lands on a; the fifth wraps from f to a. Shift+Tab
    // then wraps back from a to f.
    EXPECT_EQ(FocusAfter({"Tab", "Tab", "Tab", "Tab", "Tab"}),
              (std::vector<std::string>{"a", "c", "d", "f", "a"}));
    EXPECT_EQ(FocusAfter({"Shift+Tab", "Shift+Tab", "Shift+Tab"}),
              (std::vector<std::string>{"f", "d", "c"}));
}

TEST_F(FocusNavigationTest, ShiftTabWithNoFocusStartsFromTheLast) {
    EXPECT_EQ(FocusAfter({"Shift+Tab"}), (std::vector<std::string>{"f"}));
}

TEST_F(FocusNavigationTest, KeysGoToTheFocusViewWithTheirFields) {
    driver.WithLock(window, [&] {
        d->MakeFocus();
        d->logKeyUp = true;
    });
    // Drops the entry MakeFocus just wrote, leaving only what the typing adds.
    log.Take();
    driver.TypeText("xY");
    driver.WaitUntilIdle();
    // For "Y" the text is the capital, but raw_char stays 121, the code of "y" ("Y" is 89), and no
    // Shift is reported.
    EXPECT_EQ(log.Take(), (Entries{"key d x byte 120 modifiers 0", "up d x",
                                   "key d Y byte 121 modifiers 0", "up d Y"}));

    // Focusing a view takes the focus from the old one within the new one's hook.
    driver.WithLock(window, [&] {
        c->MakeFocus(true);
        EXPECT_TRUE(c->IsFocus());
        EXPECT_FALSE(d->IsFocus());
    });
    EXPECT_EQ(log.Take(), (Entries{"focus c", "unfocus d"}));
}

TEST_F(FocusNavigationTest, AViewMayKeepTabForItself) {
    driver.WithLock(window, [&] {
        c->keepsTab = true;
        c->MakeFocus();
    });
    log.Take();
    EXPECT_EQ(FocusAfter({"Tab", "Tab"}), (std::vector<std::string>{"c", "c"}));
    EXPECT_EQ(log.Take(),
              (Entries{"key c <tab> byte 9 modifiers 0", "key c <tab> byte 9 modifiers 0"}));
    // It still lets Shift+Tab go on.
    driver.WithLock(window, [&] { c->keepsTab = false; });
    // Going back from c passes over its parent b, which isn't navigable, and reaches a.
    EXPECT_EQ(FocusAfter({"Shift+Tab"}), (std::vector<std::string>{"a"}));
}

TEST_F(FocusNavigationTest, ClickingANavigableViewDoesNotFocusIt) {
    driver.Click(window, BPoint(5, 5));
    driver.WaitUntilIdle();
    driver.WithLock(window, [&] { EXPECT_EQ(window->CurrentFocus(), nullptr); });
    // The point lies in a, which spans 0 to 19 both ways. A focus change would have added an entry
    // after the click's.
    EXPECT_EQ(log.Take(), (Entries{"down a"}));
}

TEST_F(FocusNavigationTest, NavigationSkipsViewsThatLeftAndFindsViewsThatCame) {
    driver.WithLock(window, [&] {
        c->MakeFocus();
        // Takes c out along with its parent, so the window loses its focus view and the next Tab
        // starts again from a.
        b->RemoveSelf();
        EXPECT_EQ(window->CurrentFocus(), nullptr);
        e->Show();
    });
    EXPECT_EQ(FocusAfter({"Tab", "Tab", "Tab"}), (std::vector<std::string>{"a", "e", "f"}));
    // Puts b back ahead of e. The focus is on f, so Tab wraps to a and then finds c and d in their
    // old place.
    driver.WithLock(window, [&] { window->AddChild(b, e); });
    EXPECT_EQ(FocusAfter({"Tab", "Tab", "Tab"}), (std::vector<std::string>{"a", "c", "d"}));
}

// The arrows pass over a control that is hidden, however near, to the next one that
// shows, so the focus never goes where nothing shows it.
TEST(ArrowNavigation, PassesOverHiddenControls) {
    HeadlessDriver driver;
    driver.Start();
    auto* window = new BWindow(BRect(100, 100, 399, 199), "Arrows", B_TITLED_WINDOW, 0);
    const char* names[] = {"left", "hidden", "right"};
    BButton* buttons[3];
    for (int i = 0; i < 3; i++) {
        // One row with a step of 80: the buttons span 10 to 79, 90 to 159 and 170 to 239, so the
        // hidden one is the nearest neighbour of both others.
        buttons[i] =
            new BButton(BRect(10 + 80 * i, 10, 79 + 80 * i, 34), names[i], names[i], nullptr);
        window->AddChild(buttons[i]);
    }
    buttons[1]->Hide();
    window->Show();
    driver.WaitUntilIdle();
    driver.WithLock(window, [&] { buttons[0]->MakeFocus(); });
    std::vector<std::string> focus;
    for (const char* key : {"Right", "Left"}) {
        driver.PressKey(key);
        driver.WaitUntilIdle();
        driver.WithLock(window, [&] {
            BView* view = window->CurrentFocus();
            focus.push_back(view != nullptr ? view->Name() : "none");
        });
    }
    EXPECT_EQ(focus, (std::vector<std::string>{"right", "left"}));
    driver.Stop();
}

} // namespace
