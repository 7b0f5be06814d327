// Pointer messages from real injected input: which views get them, with which transit
// codes and coordinates, what event masks change, and how filters see them first.

#include "tests/interface/EventLog.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/app/BMessageFilter.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/BWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::string>;

// Gives transit codes readable names in the log. An unknown code keeps its number, so a failed
// comparison shows what arrived.
std::string TransitName(uint32 transit) {
    switch (transit) {
    case B_ENTERED_VIEW:
        return "entered";
    case B_INSIDE_VIEW:
        return "inside";
    case B_EXITED_VIEW:
        return "exited";
    case B_OUTSIDE_VIEW:
        return "outside";
    default:
        return "transit " + std::to_string(transit);
    }
}

// Cuts the coordinates to whole numbers, which loses nothing for the whole points used here;
// negative ones keep their sign, as in "-5,-5".
std::string At(BPoint p) {
    return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
}

// Logs the pointer hooks with the view's name and the point in its own coordinates, so one log
// shows both who heard a message and in which order. The members below make a hook change masks or
// delete views while a message is still being delivered.
class PointerView : public BView {
public:
    PointerView(BRect frame, const char* name, EventLog& log)
        : BView(frame, name, B_FOLLOW_NONE, B_WILL_DRAW), fLog(log) {}

    void MouseMoved(BPoint where, uint32 transit, const BMessage*) override {
        // Logged before anything else, because this view may be gone by the end of the hook.
        fLog.Add(std::string(Name()) + " " + TransitName(transit) + " " + At(where));
        if (transit == B_EXITED_VIEW && clearMaskOnExit)
            SetEventMask(0);
        if (transit == B_ENTERED_VIEW && deleteOnEnter != nullptr) {
            // The member is read and cleared first: it could not be cleared once this view is
            // deleted, and left set it would delete the same view again on the next entry.
            BView* doomed = deleteOnEnter;
            deleteOnEnter = nullptr;
            // A view has to leave its parent before it is deleted, or the hierarchy would keep a
            // pointer to it.
            doomed->RemoveSelf();
            delete doomed; // may be this view: nothing of it is touched after
        }
    }
    void MouseDown(BPoint where) override {
        fLog.Add(std::string("down ") + Name() + " " + At(where));
        // The fields are not among the hook's arguments, so they come from the message being
        // dispatched. They get an entry of their own, indented under the "down" line.
        if (const BMessage* m = Window()->CurrentMessage()) {
            fLog.Add("  buttons " + std::to_string(m->GetInt32("buttons")) + " clicks " +
                     std::to_string(m->GetInt32("clicks")) + " screen " +
                     At(m->GetPoint("screen_where")) + (m->HasInt64("when") ? " when" : ""));
        }
        // Set from within the press, this mask ends with the release, unlike the one from
        // SetEventMask, which stays until it is cleared.
        if (grabOnDown)
            SetMouseEventMask(B_POINTER_EVENTS);
    }
    void MouseUp(BPoint where) override { fLog.Add(std::string("up ") + Name() + " " + At(where)); }
    void MessageReceived(BMessage* message) override {
        // A view that does not take the wheel hands the message to the base class, which passes it
        // up to the parent.
        if (message->what == B_MOUSE_WHEEL_CHANGED && takesWheel) {
            fLog.Add(std::string("wheel ") + Name() + " " +
                     std::to_string(int(message->GetFloat("be:wheel_delta_y"))) + " at " +
                     At(message->GetPoint("be:view_where")));
            return;
        }
        BView::MessageReceived(message);
    }

    bool clearMaskOnExit = false;
    bool grabOnDown = false;
    BView* deleteOnEnter = nullptr; // deleted by this view's next B_ENTERED_VIEW
    bool takesWheel = false;

private:
    EventLog& fLog;
};

// Logs every mouse message aimed at its handler; optionally skips one kind, and, like
// the tooltip engine, asks for all pointer events once the pointer is inside.
class MouseWatcher : public BMessageFilter {
public:
    // Skipping is off with the default 0, since Filter compares it only with the three mouse
    // messages it logs.
    MouseWatcher(EventLog& log, uint32 skip = 0, bool maskWhenInside = false)
        : BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE), fLog(log), fSkip(skip),
          fMaskWhenInside(maskWhenInside) {}

    filter_result Filter(BMessage* message, BHandler** target) override {
        // Null when the target is a handler that is not a view; the event then is logged but no
        // mask is changed.
        auto* view = dynamic_cast<BView*>(*target);
        std::string entry = "filter ";
        switch (message->what) {
        case B_MOUSE_MOVED: {
            // A message without the field yields -1, which matches none of the four codes and
            // shows up in the log as an unknown transit.
            const uint32 transit = uint32(message->GetInt32("be:transit", -1));
            entry += "moved " + TransitName(transit);
            // Waits for "inside" rather than "entered", so it takes a second move within the view
            // before the mask is on.
            if (fMaskWhenInside && transit == B_INSIDE_VIEW && view != nullptr)
                view->SetEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
            // Takes the mask off as soon as the pointer has left; otherwise the view would go on
            // hearing moves over its siblings.
            if ((transit == B_EXITED_VIEW || transit == B_OUTSIDE_VIEW) && view != nullptr)
                view->SetEventMask(0, 0);
            break;
        }
        case B_MOUSE_DOWN:
            entry += "down";
            break;
        case B_MOUSE_UP:
            entry += "up";
            break;
        default:
            // Other messages pass through without an entry.
            return B_DISPATCH_MESSAGE;
        }
        fLog.Add(entry + " " + At(message->GetPoint("be:view_where")));
        // The entry is already written, so a skipped message still shows in the log, only without
        // the hook's line after it.
        return message->what == fSkip ? B_SKIP_MESSAGE : B_DISPATCH_MESSAGE;
    }

private:
    EventLog& fLog;
    uint32 fSkip;
    bool fMaskWhenInside;
};

// A window at (100, 100), 200 x 150 pixels. In window coordinates: outer covers
// (10, 10)-(109, 109) and holds inner at (30, 30)-(69, 69); sibling covers
// (120, 10)-(169, 59).
class PointerRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver.Start();
        window = new BWindow(BRect(100, 100, 299, 249), "Pointer", B_TITLED_WINDOW, 0);
        outer = new PointerView(BRect(10, 10, 109, 109), "outer", log);
        // The frame is in outer's coordinates: (20, 20) there is (30, 30) in the window.
        inner = new PointerView(BRect(20, 20, 59, 59), "inner", log);
        sibling = new PointerView(BRect(120, 10, 169, 59), "sibling", log);
        outer->AddChild(inner);
        window->AddChild(outer);
        window->AddChild(sibling);
        window->Show();
        driver.WaitUntilIdle();
        // Drops whatever showing the window caused, so each test starts with an empty log.
        log.Take();
    }
    void TearDown() override { driver.Stop(); }

    // Moves the pointer to each window point in turn, then off the window, and
    // returns what the views heard.
    Entries Walk(const std::vector<BPoint>& path) {
        for (BPoint p : path)
            driver.MovePointer(window, p);
        // This overload takes a screen point. (600, 600) lies beyond the window's corner at (299,
        // 249), so the view last under the pointer hears that it left.
        driver.MovePointer(BPoint(600, 600));
        driver.WaitUntilIdle();
        return log.Take();
    }

    // Leads over the bare window, outer, inner twice, outer again and then sibling. (80, 80) is in
    // outer but past inner, which ends at 69.
    const std::vector<BPoint> kPath{BPoint(5, 5),   BPoint(15, 15), BPoint(35, 35),
                                    BPoint(40, 40), BPoint(80, 80), BPoint(130, 20)};

    HeadlessDriver driver;
    EventLog log;
    BWindow* window = nullptr;
    PointerView* outer = nullptr;
    PointerView* inner = nullptr;
    PointerView* sibling = nullptr;
};

TEST_F(PointerRoutingTest, TransitCodesFollowTheDeepestViewUnderThePointer) {
    // The first point hits none of the views and leaves no entry. Going from (15, 15) to (35, 35),
    // outer hears "exited 25,25" although the point is still within its frame, because inner is
    // now the deepest view. Leaving the window repeats the last point, 10,10 in sibling.
    EXPECT_EQ(Walk(kPath), (Entries{
                               "outer entered 5,5",
                               "outer exited 25,25",
                               "inner entered 5,5",
                               "inner inside 10,10",
                               "inner exited 50,50",
                               "outer entered 70,70",
                               "outer exited 120,10",
                               "sibling entered 10,10",
                               "sibling exited 10,10",
                           }));
}

TEST_F(PointerRoutingTest, AViewWithThePointerMaskHearsEveryMoveRelativeToItself) {
    driver.WithLock(window, [&] { outer->SetEventMask(B_POINTER_EVENTS); });
    // With the mask, outer also hears the moves it is not the deepest view for. Over inner it is
    // told "inside" instead of "exited", since the point is within its frame; at (5, 5) and after
    // the pointer left for sibling it is told "outside".
    EXPECT_EQ(Walk(kPath), (Entries{
                               "outer outside -5,-5",
                               "outer entered 5,5",
                               "outer inside 25,25",
                               "inner entered 5,5",
                               "inner inside 10,10",
                               "outer inside 30,30",
                               "inner exited 50,50",
                               "outer inside 70,70",
                               "outer exited 120,10",
                               "sibling entered 10,10",
                               "sibling exited 10,10",
                               "outer outside 120,10",
                           }));
}

TEST_F(PointerRoutingTest, ClearingTheMaskEndsTheExtraMessages) {
    driver.WithLock(window, [&] {
        outer->SetEventMask(B_POINTER_EVENTS);
        outer->clearMaskOnExit = true;
    });
    const Entries entries = Walk({BPoint(15, 15), BPoint(130, 20), BPoint(140, 30)});
    // The exit at (130, 20) clears the mask within the hook, so neither the move to (140, 30) nor
    // leaving the window reaches outer as "outside".
    EXPECT_EQ(entries, (Entries{"outer entered 5,5", "outer exited 120,10", "sibling entered 10,10",
                                "sibling inside 20,20", "sibling exited 20,20"}));
}

// A hook deletes a view that is still to hear the same message (a masked view, later in
// the list), or the view it runs on: the message goes on to the views that are left.
TEST_F(PointerRoutingTest, AHookMayDeleteViewsTheMessageHasNotReachedYet) {
    // Both views are masked, sibling first, so sibling hears the move to (5, 5) before outer does.
    driver.WithLock(window, [&] {
        sibling->SetEventMask(B_POINTER_EVENTS);
        outer->SetEventMask(B_POINTER_EVENTS);
        outer->deleteOnEnter = sibling;
        inner->deleteOnEnter = inner;
    });
    // At (15, 15) outer deletes sibling, which therefore has no entry for that move or later ones.
    // At (35, 35) inner deletes itself after logging, and at (40, 40) outer is the deepest view
    // left.
    EXPECT_EQ(Walk({BPoint(5, 5), BPoint(15, 15), BPoint(35, 35), BPoint(40, 40)}),
              (Entries{
                  "sibling outside -115,-5",
                  "outer outside -5,-5",
                  "outer entered 5,5",
                  // The view the pointer left hears first, then the one it came to.
                  "outer inside 25,25",
                  "inner entered 5,5",
                  "outer inside 30,30",
                  // Off the window: the last point it was seen at.
                  "outer exited 30,30",
              }));
    // The deleted views must also be gone from the hierarchy, not just silent.
    driver.WithLock(window, [&] {
        EXPECT_EQ(window->FindView("sibling"), nullptr);
        EXPECT_EQ(window->FindView("inner"), nullptr);
    });
}

TEST_F(PointerRoutingTest, PressAndReleaseCarryTheirFieldsToTheViewUnderThePointer) {
    driver.MovePointer(window, BPoint(40, 40));
    driver.WaitUntilIdle();
    // Drops the "entered" entry of the move, leaving only the press and the release.
    log.Take();
    driver.Press();
    driver.Release();
    driver.WaitUntilIdle();
    // The window point (40, 40) is 10,10 in inner, which starts at (30, 30), and 140,140 on the
    // screen, where the window starts at (100, 100).
    EXPECT_EQ(log.Take(), (Entries{"down inner 10,10", "  buttons 1 clicks 1 screen 140,140 when",
                                   "up inner 10,10"}));

    // Without a grab, a release elsewhere still reaches the view that took the press,
    // and the view under the pointer.
    driver.Press();
    driver.MovePointer(window, BPoint(130, 20));
    driver.Release();
    driver.WaitUntilIdle();
    const Entries entries = log.Take();
    EXPECT_EQ(entries.front(), "down inner 10,10");
    // The release at (130, 20) reaches both views in their own coordinates: 10,10 in sibling
    // first, then 100,-10 in inner, outside its frame. Only the ends of the log are checked, not
    // the moves between.
    EXPECT_EQ(entries.back(), "up inner 100,-10");
    EXPECT_EQ(entries[entries.size() - 2], "up sibling 10,10");
}

TEST_F(PointerRoutingTest, AMouseMaskSetOnPressLastsUntilTheRelease) {
    driver.WithLock(window, [&] { inner->grabOnDown = true; });
    driver.MovePointer(window, BPoint(40, 40));
    driver.Press();
    driver.MovePointer(window, BPoint(150, 40));
    driver.Release();
    driver.MovePointer(window, BPoint(160, 40));
    driver.WaitUntilIdle();
    const Entries entries = log.Take();
    // The release at (150, 40) goes to sibling under the pointer and to inner through its mask.
    // The last move brings a line from sibling alone, which shows that the mask ended with the
    // release.
    const Entries expectedTail{"inner exited 120,10", "sibling entered 30,30", "up sibling 30,30",
                               "up inner 120,10", "sibling inside 40,30"};
    // Stops the test here if the log is too short; the subtraction below would otherwise reach
    // before its beginning.
    ASSERT_GE(entries.size(), expectedTail.size());
    EXPECT_EQ(Entries(entries.end() - long(expectedTail.size()), entries.end()), expectedTail);
}

TEST_F(PointerRoutingTest, FirstClickOnAnInactiveWindowIsDelivered) {
    // The window became active when it was shown, so that has to be undone before the click.
    driver.DeactivateAll();
    driver.WaitUntilIdle();
    driver.WithLock(window, [&] { EXPECT_FALSE(window->IsActive()); });
    log.Take();
    driver.Click(window, BPoint(140, 20));
    driver.WaitUntilIdle();
    const Entries entries = log.Take();
    // Looks only for the press among the entries, since the click also brings a move and a
    // release. The point (140, 20) is 20,10 in sibling.
    EXPECT_NE(std::find(entries.begin(), entries.end(), "down sibling 20,10"), entries.end());
    driver.WithLock(window, [&] { EXPECT_TRUE(window->IsActive()); });
}

TEST_F(PointerRoutingTest, WheelGoesToTheViewUnderThePointerAndUpToItsParents) {
    // Only outer takes the wheel, so the message has to climb from inner, which is under the
    // pointer.
    driver.WithLock(window, [&] { outer->takesWheel = true; });
    driver.MovePointer(window, BPoint(40, 40));
    driver.Wheel(0, 3);
    driver.WaitUntilIdle();
    const Entries entries = log.Take();
    ASSERT_FALSE(entries.empty());
    // 10,10 is the point in inner's coordinates; in outer's own it would be 30,30.
    EXPECT_EQ(entries.back(), "wheel outer 3 at 10,10")
        << "inner passes it on; the point stays the one of the view under the pointer";
}

TEST_F(PointerRoutingTest, ParentFilterSeesEveryMouseMessageOfItsViewBeforeTheHook) {
    // The filter and the views write to the same log, which makes the order of filter and hook
    // visible.
    driver.WithLock(window, [&] { outer->AddFilter(new MouseWatcher(log)); });
    driver.MovePointer(window, BPoint(15, 15));
    driver.MovePointer(window, BPoint(20, 15));
    driver.Click(window, BPoint(20, 15));
    // Onto the child: the parent hears it left; the child's messages are not its own.
    driver.MovePointer(window, BPoint(35, 35));
    driver.Click(window, BPoint(35, 35));
    driver.WaitUntilIdle();
    // Each "filter" line stands directly before the hook's line for the same message. After the
    // pointer moves onto inner there are no more of them, because the filter sits on outer and
    // inner's messages have inner as their target.
    EXPECT_EQ(log.Take(), (Entries{
                              "filter moved entered 5,5",
                              "outer entered 5,5",
                              "filter moved inside 10,5",
                              "outer inside 10,5",
                              "filter moved inside 10,5", // a click moves there first
                              "outer inside 10,5",
                              "filter down 10,5",
                              "down outer 10,5",
                              "  buttons 1 clicks 1 screen 120,115 when",
                              "filter up 10,5",
                              "up outer 10,5",
                              "filter moved exited 25,25",
                              "outer exited 25,25",
                              "inner entered 5,5",
                              "inner inside 5,5",
                              "down inner 5,5",
                              "  buttons 1 clicks 1 screen 135,135 when",
                              "up inner 5,5",
                          }));
}

TEST_F(PointerRoutingTest, FilterSkippingAMessageStopsItBeforeTheHook) {
    // Only the press is skipped; moves and releases still go on to the hook.
    driver.WithLock(window, [&] { outer->AddFilter(new MouseWatcher(log, B_MOUSE_DOWN)); });
    driver.Click(window, BPoint(15, 15));
    driver.WaitUntilIdle();
    // There is no "down outer" line after "filter down". The release still arrives, so skipping
    // the press does not cancel what follows it.
    EXPECT_EQ(log.Take(), (Entries{"filter moved entered 5,5", "outer entered 5,5",
                                   "filter down 5,5", "filter up 5,5", "up outer 5,5"}));
}

TEST_F(PointerRoutingTest, FilterThatMasksOnInsideKeepsHearingOverTheChildren) {
    // The tooltip engine's way: ask for every pointer event once the pointer is in,
    // so that moving over the children does not count as leaving.
    driver.WithLock(window, [&] {
        // The 0 skips nothing, and true turns on the masking. The filter on sibling only logs, so
        // it shows where the pointer went without changing masks.
        outer->AddFilter(new MouseWatcher(log, 0, true));
        sibling->AddFilter(new MouseWatcher(log));
    });
    driver.MovePointer(window, BPoint(15, 15));
    driver.MovePointer(window, BPoint(20, 20));
    driver.MovePointer(window, BPoint(35, 35));
    driver.MovePointer(window, BPoint(36, 36));
    driver.Click(window, BPoint(36, 36));
    driver.MovePointer(window, BPoint(130, 20));
    driver.MovePointer(window, BPoint(131, 20));
    driver.WaitUntilIdle();
    Entries filtered;
    for (const std::string& entry : log.Take()) {
        // True only when the entry starts with "filter": the search may begin at position 0 and
        // nowhere later. The hooks' own lines are left out.
        if (entry.rfind("filter", 0) == 0)
            filtered.push_back(entry);
    }
    // The move to (20, 20) turns the mask on, so the points over inner still come as "inside" with
    // outer's coordinates, the click included. At (130, 20) the exit turns it off, and the last
    // move to (131, 20) is heard by sibling's filter alone.
    EXPECT_EQ(filtered, (Entries{
                            "filter moved entered 5,5",
                            "filter moved inside 10,10",
                            "filter moved inside 25,25",
                            "filter moved inside 26,26",
                            "filter moved inside 26,26", // the click's move
                            "filter down 26,26",
                            "filter up 26,26",
                            // The view under the pointer hears first, then the masked one.
                            "filter moved entered 10,10", // the sibling's own filter
                            "filter moved exited 120,10",
                            "filter moved inside 11,10",
                        }));
}

} // namespace
