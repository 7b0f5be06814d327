// Windows from birth to death: showing and hiding, activation, close requests, quitting
// from their own and from other threads, and the application ending with windows open.

#include "tests/interface/EventLog.h"
#include "toolkit/app/BApplication.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/BWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Entries = std::vector<std::string>;

// Logs the window's hooks and counts its death. The log and the counter belong to the fixture and
// are used from the window's thread as well as the test's, which is why the counter is atomic.
class TrackedWindow : public BWindow {
public:
    TrackedWindow(BRect frame, const char* title, EventLog& log, std::atomic<int>& deaths)
        : BWindow(frame, title, B_TITLED_WINDOW, 0), fLog(log), fDeaths(deaths) {}
    // Views add to the same counter, so a window with one view accounts for two deaths.
    ~TrackedWindow() override { ++fDeaths; }

    // The entry is written whatever the answer, so a refused request shows up as well.
    bool QuitRequested() override {
        fLog.Add(std::string("quit requested ") + Title());
        return agreesToQuit;
    }
    void WindowActivated(bool active) override {
        fLog.Add(std::string(active ? "activated " : "deactivated ") + Title());
    }
    void FrameMoved(BPoint where) override {
        fLog.Add("window moved " + std::to_string(int(where.x)) + "," +
                 std::to_string(int(where.y)));
    }
    void FrameResized(float width, float height) override {
        fLog.Add("window resized " + std::to_string(int(width)) + "x" +
                 std::to_string(int(height)));
    }

    // Atomic because the test sets it without locking the window, while the window's thread may be
    // reading it.
    std::atomic<bool> agreesToQuit{true};

private:
    EventLog& fLog;
    std::atomic<int>& fDeaths;
};

class TrackedView : public BView {
public:
    TrackedView(BRect frame, const char* name, EventLog& log, std::atomic<int>& deaths)
        : BView(frame, name, B_FOLLOW_ALL_SIDES, 0), fLog(log), fDeaths(deaths) {}
    ~TrackedView() override { ++fDeaths; }

    void DetachedFromWindow() override { fLog.Add(std::string("detached ") + Name()); }
    void WindowActivated(bool active) override {
        fLog.Add(std::string(active ? "view activated " : "view deactivated ") + Name());
    }
    void MouseDown(BPoint) override {
        // Logged first, because the window may end within this hook. Quit() destroys this view
        // along with the window, so nothing may use the view after it. The posted message is
        // instead handled after the hook has returned, and goes through QuitRequested().
        fLog.Add(std::string("down ") + Name());
        if (quitsWindowOnClick)
            Window()->Quit(); // on the window's own thread, from inside a hook
        else if (closesWindowOnClick)
            Window()->PostMessage(B_QUIT_REQUESTED);
    }

    // Plain flags are enough here: tests set them with the window locked, and the window's thread
    // holds that lock while it runs MouseDown().
    bool quitsWindowOnClick = false;
    bool closesWindowOnClick = false;

private:
    EventLog& fLog;
    std::atomic<int>& fDeaths;
};

// Closes every window, as the application's own quit path does.
class ClosingApp : public BApplication {
public:
    ClosingApp() : BApplication("application/x-vnd.atomarium-interface-test") {}
    bool QuitRequested() override {
        // The first window is taken each time because quitting removes it from the list and the
        // others move up. If the lock fails, the loop reads the count and the list afresh. It
        // calls Quit() directly, so no window is asked whether it agrees.
        while (CountWindows() > 0) {
            BWindow* window = WindowAt(0);
            if (window->Lock())
                window->Quit();
        }
        // Reached only once the list is empty; true then lets the application end.
        return true;
    }
};

class WindowLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { driver.Start(std::make_unique<ClosingApp>()); }
    // Some tests have already ended the application themselves, so this call also has to work
    // after that.
    void TearDown() override { driver.Stop(); }

    // The view gets the window's title as its name, so "detached First" comes from the view inside
    // the window "First". Windows are 99 wide: one at 100 ends at 199 and does not overlap one at
    // 250.
    TrackedWindow* MakeWindow(const char* title, float left = 100) {
        auto* window = new TrackedWindow(BRect(left, 100, left + 99, 199), title, log, deaths);
        window->AddChild(new TrackedView(BRect(0, 0, 99, 99), title, log, deaths));
        window->Show();
        driver.WaitUntilIdle();
        return window;
    }

    HeadlessDriver driver;
    EventLog log;
    std::atomic<int> deaths{0};
};

TEST_F(WindowLifecycleTest, WindowIsListedWhileAliveAndShownOnTheDisplay) {
    EXPECT_EQ(driver.Application()->CountWindows(), 0);
    TrackedWindow* window = MakeWindow("Listed");
    EXPECT_EQ(driver.Application()->CountWindows(), 1);
    EXPECT_EQ(driver.Application()->WindowAt(0), window);
    // The id is read while the window exists, since it is needed after the window's end to look it
    // up on the display.
    const uint32 id = driver.NativeId(window);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(driver.Screen().Window(id)->shown);

    // Hide and Show nest.
    driver.WithLock(window, [&] {
        // Two calls to Hide() need two to Show(). One leaves the window hidden, and the second,
        // further down, brings it back.
        window->Hide();
        window->Hide();
        window->Show();
        EXPECT_TRUE(window->IsHidden());
    });
    driver.WaitUntilIdle();
    EXPECT_FALSE(driver.Screen().Window(id)->shown);
    driver.WithLock(window, [&] { window->Show(); });
    driver.WaitUntilIdle();
    EXPECT_TRUE(driver.Screen().Window(id)->shown);

    ASSERT_TRUE(window->Lock());
    window->Quit();
    // The application's list is already empty when Quit() returns, whereas the native window is
    // checked only after the driver is idle.
    EXPECT_EQ(driver.Application()->CountWindows(), 0);
    driver.WaitUntilIdle();
    EXPECT_FALSE(driver.Screen().Window(id).has_value()) << "the native window is gone too";
}

TEST_F(WindowLifecycleTest, FrameChangesReachTheDisplayAndTheHooksOnTheWindowThread) {
    TrackedWindow* window = MakeWindow("Frame");
    // Drops the entries from showing the window, such as its activation.
    log.Take();
    driver.WithLock(window, [&] {
        window->MoveBy(10, 5);
        window->ResizeTo(149, 79);
        // The frame changes at once, before any hook: the move makes (100, 100) into (110, 105),
        // then the new size puts the other corner at 110 + 149 = 259 and 105 + 79 = 184.
        EXPECT_EQ(window->Frame(), BRect(110, 105, 259, 184));
        EXPECT_EQ(window->ChildAt(0)->Frame(), BRect(0, 0, 149, 79)) << "it follows all sides";
    });
    driver.WaitUntilIdle();
    EXPECT_EQ(log.Take(), (Entries{"window moved 110,105", "window resized 149x79"}));
    EXPECT_EQ(driver.Screen().Window(driver.NativeId(window))->frame, BRect(110, 105, 259, 184));

    // A window that never ran keeps its changes to itself and leaves nothing pending.
    auto* unshown = new TrackedWindow(BRect(0, 0, 9, 9), "Unshown", log, deaths);
    unshown->MoveTo(20, 20);
    unshown->ResizeBy(5, 5);
    driver.WaitUntilIdle();
    // The move gives (20, 20, 29, 29) and the resize adds 5 to the right and bottom edges.
    EXPECT_EQ(unshown->Frame(), BRect(20, 20, 34, 34));
    // Quit() needs the lock even for a window that was never shown.
    ASSERT_TRUE(unshown->Lock());
    unshown->Quit();
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(WindowLifecycleTest, CloseRequestGoesThroughQuitRequested) {
    TrackedWindow* window = MakeWindow("Closable");
    window->agreesToQuit = false;
    log.Take();
    driver.RequestClose(window);
    driver.WaitUntilIdle();
    EXPECT_EQ(log.Take(), (Entries{"quit requested Closable"}));
    EXPECT_TRUE(driver.HasWindow(window)) << "refusing keeps the window";
    EXPECT_EQ(deaths, 0);

    // A refusal is not remembered, so the same window can be asked again and may then agree.
    window->agreesToQuit = true;
    driver.RequestClose(window);
    driver.WaitUntilIdle();
    EXPECT_EQ(log.Take(), (Entries{"quit requested Closable", "detached Closable"}));
    EXPECT_FALSE(driver.HasWindow(window));
    EXPECT_EQ(deaths, 2) << "the window and its view";
}

TEST_F(WindowLifecycleTest, QuitFromAnotherThreadWhileLockedEndsTheWindowAndItsThread) {
    TrackedWindow* window = MakeWindow("Foreign");
    // The id has to be saved now, because the window cannot be asked for it once it has quit.
    const thread_id windowThread = window->Thread();
    log.Take();
    // The lock belongs to the thread that takes it, so the thread that calls Quit() must also be
    // the one that locks.
    std::thread quitter([window] {
        if (window->Lock())
            window->Quit();
    });
    quitter.join();
    // There is no wait for idle after the join. Quit() from another thread has to return only when
    // the window and its view are gone.
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(log.Take(), (Entries{"detached Foreign"}));
    EXPECT_FALSE(driver.HasWindow(window));
    EXPECT_EQ(wait_for_thread(windowThread, nullptr), B_BAD_THREAD_ID)
        << "the window's thread has ended and been waited for";
}

TEST_F(WindowLifecycleTest, QuitFromAViewHookOnTheWindowsOwnThread) {
    TrackedWindow* window = MakeWindow("Own");
    driver.WithLock(
        window, [&] { static_cast<TrackedView*>(window->ChildAt(0))->quitsWindowOnClick = true; });
    log.Take();
    driver.Click(window, BPoint(50, 50));
    driver.WaitUntilIdle();
    // There is no "quit requested" entry, because calling Quit() directly does not ask
    // QuitRequested().
    EXPECT_EQ(log.Take(), (Entries{"down Own", "detached Own"}));
    EXPECT_EQ(deaths, 2);
    EXPECT_FALSE(driver.HasWindow(window));
}

TEST_F(WindowLifecycleTest, ApplicationQuitEndsEveryOpenWindow) {
    TrackedWindow* first = MakeWindow("First", 100);
    MakeWindow("Second", 250);
    // A plain BWindow, so it adds to the number of windows but not to the deaths.
    auto* popup = new BWindow(BRect(400, 400, 470, 400), "", B_BORDERED_WINDOW_LOOK,
                              B_FLOATING_SUBSET_WINDOW_FEEL, B_AVOID_FRONT);
    popup->AddToSubset(first);
    popup->Show();
    // A window that was never shown has no thread and goes as well.
    new TrackedWindow(BRect(0, 0, 10, 10), "Unshown", log, deaths);
    driver.WaitUntilIdle();
    // First, Second, the popup and the unshown window: a window is listed from its construction,
    // not from its first Show().
    EXPECT_EQ(driver.Application()->CountWindows(), 4);
    log.Take();

    ASSERT_TRUE(driver.Stop());
    EXPECT_EQ(deaths, 5); // three tracked windows and two views
    const Entries entries = log.Take();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "quit requested First"), 0)
        << "the application's quit path does not ask the windows";
}

TEST_F(WindowLifecycleTest, SystemQuitRequestReachesTheApplication) {
    MakeWindow("First", 100);
    MakeWindow("Second", 250);
    // The request comes in through the display rather than from the test calling the application,
    // and must still end it. Two windows with one view each make four deaths.
    driver.Screen().RequestQuit();
    ASSERT_TRUE(driver.WaitForEnd());
    EXPECT_EQ(deaths, 4);
    EXPECT_TRUE(driver.Screen().Windows().empty());
}

TEST_F(WindowLifecycleTest, AWindowThatClosesItselfWhileTheApplicationQuits) {
    TrackedWindow* window = MakeWindow("Racing");
    driver.WithLock(
        window, [&] { static_cast<TrackedView*>(window->ChildAt(0))->closesWindowOnClick = true; });
    // No wait for idle follows on purpose: the close message may still be pending when the
    // application begins to quit. Whichever side ends the window, it and its view must each die
    // exactly once.
    driver.Click(window, BPoint(10, 10));
    EXPECT_TRUE(driver.Stop());
    EXPECT_EQ(deaths, 2);
}

TEST_F(WindowLifecycleTest, ActivationReachesTheWindowAndEveryView) {
    TrackedWindow* first = MakeWindow("First", 100);
    TrackedWindow* second = MakeWindow("Second", 250);
    driver.WithLock(first, [&] {
        first->ChildAt(0)->AddChild(new TrackedView(BRect(0, 0, 9, 9), "inner", log, deaths));
    });
    // The window shown last may hold the activation, so the first is activated explicitly to give
    // a known start.
    driver.Activate(first);
    driver.WaitUntilIdle();
    log.Take();

    driver.WithLock(second, [&] { second->Activate(); });
    driver.WaitUntilIdle();
    Entries entries = log.Take();
    // The two windows run their hooks on their own threads, so the order between them is not
    // fixed. Sorting compares only which entries came. The nested view "inner" must be among them.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (Entries{"activated Second", "deactivated First", "view activated Second",
                                "view deactivated First", "view deactivated inner"}));
    driver.WithLock(first, [&] { EXPECT_FALSE(first->IsActive()); });
    driver.WithLock(second, [&] { EXPECT_TRUE(second->IsActive()); });

    // With no window active at all, the last active one must still be told that it lost the
    // activation.
    driver.DeactivateAll();
    driver.WaitUntilIdle();
    driver.WithLock(second, [&] { EXPECT_FALSE(second->IsActive()); });
}

} // namespace
