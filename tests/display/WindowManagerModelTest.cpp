// The parts of the window-manager model that only native displays reach: what their
// server reports about the pointer and the focus, and keys that go up elsewhere.
#include "toolkit/display/WindowManagerModel.h"
#include "toolkit/support/InterfaceDefs.h"

#include "tests/display/EventRecorder.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <vector>

namespace {

using Type = DisplayEvent::Type;

class WindowManagerModelTest : public ::testing::Test {
protected:
    std::deque<EventRecorder> fRecorders;
    std::map<NativeWindowId, EventRecorder*> fById;
    WindowManagerModel fModel;
    NativeWindowId fNextId = 1;

    NativeWindowId Make(BRect frame, DisplayWindowKind kind = DisplayWindowKind::Titled,
                        NativeWindowId parent = 0) {
        EventRecorder& recorder = fRecorders.emplace_back();
        DisplayWindowSpec windowSpec;
        windowSpec.frame = frame;
        windowSpec.kind = kind;
        windowSpec.parent = parent;
        const NativeWindowId id = fNextId++;
        fModel.Add(id, windowSpec, recorder.Sink());
        fById[id] = &recorder;
        fModel.Show(id);
        fModel.DeliverEvents();
        return id;
    }

    EventRecorder& Events(NativeWindowId id) { return *fById.at(id); }

    void ClearAll() {
        for (EventRecorder& r : fRecorders)
            r.Clear();
    }
};

TEST_F(WindowManagerModelTest, ServerReportOfThePointerDecidesOverOtherProgramsWindows) {
    NativeWindowId main = Make(BRect(0, 0, 199, 199));
    NativeWindowId pop = Make(BRect(50, 50, 149, 69), DisplayWindowKind::Floating, main);
    ClearAll();

    struct Case {
        const char* what;
        BPoint where;
        NativeWindowId over;
        NativeWindowId hover;
    };
    const Case cases[] = {
        {"in the window", {10, 10}, main, main},
        {"another program's window above ours", {20, 20}, 0, 0},
        {"a pop-up that still gets events", {60, 60}, pop, main},
        {"a window reported where it is not", {300, 300}, main, 0},
    };
    for (const Case& c : cases) {
        fModel.PointerMoved(c.where, c.over);
        EXPECT_EQ(fModel.Hover(), c.hover) << c.what;
    }
    fModel.DeliverEvents();
    EXPECT_TRUE(Events(pop).Events().empty());

    // A held button keeps the window whatever the server reports.
    fModel.PointerMoved(BPoint(10, 10), main);
    fModel.ButtonPressed(B_PRIMARY_MOUSE_BUTTON, main);
    fModel.PointerMoved(BPoint(500, 500), 0);
    EXPECT_EQ(fModel.Capture(), main);
    fModel.ButtonReleased(B_PRIMARY_MOUSE_BUTTON, 0);
    EXPECT_EQ(fModel.Hover(), 0u);
    fModel.DeliverEvents();
    EXPECT_EQ(Events(main).OfType(Type::MouseMoved).back().where, BPoint(500, 500));
}

TEST_F(WindowManagerModelTest, NativeFocusIsTakenOrHandedBack) {
    NativeWindowId main = Make(BRect(0, 0, 199, 199));
    NativeWindowId other = Make(BRect(300, 0, 399, 99));
    NativeWindowId pop = Make(BRect(50, 50, 149, 69), DisplayWindowKind::Floating, main);

    EXPECT_EQ(fModel.NativeFocus(main), 0u);
    EXPECT_EQ(fModel.Active(), main);
    EXPECT_EQ(fModel.NativeFocus(pop), main) << "a pop-up gives the focus back";
    EXPECT_EQ(fModel.Active(), main);
    EXPECT_EQ(fModel.NativeFocus(0), 0u) << "focus to another program";
    EXPECT_EQ(fModel.Active(), 0u);

    NativeWindowId alert = Make(BRect(100, 100, 199, 149), DisplayWindowKind::Modal, main);
    EXPECT_EQ(fModel.Active(), alert);
    EXPECT_EQ(fModel.NativeFocus(other), alert) << "an alert blocks the others";
    EXPECT_EQ(fModel.Active(), alert);
    EXPECT_EQ(fModel.FrontWindow(), other);
    fModel.DeliverEvents();
    EXPECT_EQ(Events(other).Count(Type::Activated), 1u); // when it was shown
}

// A window manager that activates a window an alert blocks (a click raised it) is
// answered with the alert that stands over that window, which goes active and on top.
TEST_F(WindowManagerModelTest, ABlockedWindowsFocusGoesToItsOwnAlertInFront) {
    const NativeWindowId main = Make(BRect(0, 0, 199, 199));
    const NativeWindowId other = Make(BRect(300, 0, 499, 199));
    const NativeWindowId mainAlert = Make(BRect(50, 50, 149, 99), DisplayWindowKind::Modal, main);
    const NativeWindowId otherAlert =
        Make(BRect(350, 50, 449, 99), DisplayWindowKind::Modal, other);
    const struct {
        const char* what;
        NativeWindowId focused;
        NativeWindowId alert;
    } cases[] = {
        {"the lower alert's own window", main, mainAlert},
        {"the upper alert's own window", other, otherAlert},
        {"the first again", main, mainAlert},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearAll();
        EXPECT_EQ(fModel.NativeFocus(c.focused), c.alert);
        fModel.DeliverEvents();
        EXPECT_EQ(fModel.Active(), c.alert);
        EXPECT_EQ(fModel.Windows().back().id, c.alert) << "the alert is not on top";
        EXPECT_EQ(Events(c.focused).Count(Type::Activated), 0u);
    }
}

TEST_F(WindowManagerModelTest, KeyUpGoesWhereItsKeyDownWentAndGeometryChangesAreSentOnce) {
    NativeWindowId a = Make(BRect(0, 0, 99, 99));
    NativeWindowId b = Make(BRect(200, 0, 299, 99));
    ClearAll();

    DisplayEvent key;
    key.bytes = "x";
    key.key = 53;
    fModel.SetModifiers(B_SHIFT_KEY);
    fModel.KeyDown(key); // to b, the active one
    fModel.Activate(a);
    fModel.SetModifiers(0);
    fModel.KeyUp(53);
    fModel.KeyUp(53); // a second release of a key not held: nothing
    fModel.ResizedByManager(a, 120, 100);
    fModel.ResizedByManager(a, 120, 100);
    fModel.MovedByManager(a, 0, 0); // where it already is
    fModel.DeliverEvents();

    EXPECT_EQ(Events(b).Types(),
              (std::vector<Type>{Type::KeyDown, Type::Deactivated, Type::KeyUp}));
    const DisplayEvent up = Events(b).OfType(Type::KeyUp).at(0);
    EXPECT_EQ(up.bytes, "x");
    EXPECT_EQ(up.key, 53);
    EXPECT_EQ(up.modifiers, 0u);
    EXPECT_EQ(Events(b).OfType(Type::KeyDown).at(0).modifiers, uint32(B_SHIFT_KEY));
    EXPECT_EQ(Events(a).Types(), (std::vector<Type>{Type::Activated, Type::Resized}));
    EXPECT_EQ(Events(a).OfType(Type::Resized).at(0).frame, BRect(0, 0, 119, 99));
}

} // namespace

namespace {

// The policies every display follows alike: the title of a window without one, and the
// window an alert or a pop-up stands over.
TEST_F(WindowManagerModelTest, UntitledWindowsShowTheProgramsNameAndAlertsStandOverTheirOwner) {
    fModel.SetApplicationName("Atomarium");
    const NativeWindowId main = Make(BRect(0, 0, 199, 199));
    const NativeWindowId other = Make(BRect(300, 0, 499, 199));
    const NativeWindowId ownAlert = Make(BRect(50, 50, 149, 99), DisplayWindowKind::Modal, main);
    const NativeWindowId alert = Make(BRect(50, 50, 149, 99), DisplayWindowKind::Modal);
    const NativeWindowId pop = Make(BRect(10, 10, 59, 29), DisplayWindowKind::Floating, main);
    const NativeWindowId loosePop = Make(BRect(10, 10, 59, 29), DisplayWindowKind::Floating);
    fModel.SetTitle(other, "Other");

    EXPECT_EQ(fModel.NativeTitle(*fModel.Find(main)), "Atomarium");
    EXPECT_EQ(fModel.NativeTitle(*fModel.Find(alert)), "Atomarium");
    EXPECT_EQ(fModel.NativeTitle(*fModel.Find(other)), "Other");

    // Its parent, even when another window is in front; without one, the front window.
    EXPECT_EQ(fModel.OwnerOf(*fModel.Find(ownAlert)), main);
    EXPECT_EQ(fModel.OwnerOf(*fModel.Find(alert)), other);
    EXPECT_EQ(fModel.OwnerOf(*fModel.Find(pop)), main);
    EXPECT_EQ(fModel.OwnerOf(*fModel.Find(loosePop)), 0u);
    fModel.Remove(main);
    fModel.DeliverEvents();
    EXPECT_EQ(fModel.OwnerOf(*fModel.Find(ownAlert)), other);
}

// An alert is shown centred over the window it stands over, on the work area, and is
// told where it went; shown again, it is centred again.
TEST_F(WindowManagerModelTest, AlertIsShownCentredOverItsOwnerOnTheWorkArea) {
    struct Case {
        const char* what;
        int desktopUnits; // the default scale, in 120ths
        BRect owner, front, alert;
        bool ownParent; // the alert names the owner; else the front window is taken
        BPoint leftTop;
        BRect workArea = BRect(0, 0, 639, 479);
    };
    const Case cases[] = {
        {"over its parent",
         120,
         {100, 100, 399, 299},
         {500, 0, 599, 99},
         {0, 0, 99, 49},
         true,
         {200, 175}},
        {"over the front window",
         120,
         {500, 0, 599, 99},
         {100, 100, 399, 299},
         {0, 0, 99, 49},
         false,
         {200, 175}},
        {"an odd pixel left over goes right",
         120,
         {0, 0, 100, 100},
         {500, 0, 599, 99},
         {300, 300, 399, 399},
         true,
         {0, 0}},
        {"where it already stands",
         120,
         {0, 0, 299, 199},
         {500, 0, 599, 99},
         {100, 75, 199, 124},
         true,
         {100, 75}},
        {"kept on the work area",
         120,
         {0, 0, 99, 99},
         {500, 0, 599, 99},
         {200, 200, 499, 399},
         true,
         {0, 0}},
        {"kept on the work area at its right",
         120,
         {540, 380, 639, 479},
         {0, 0, 99, 99},
         {0, 0, 199, 99},
         true,
         {440, 380}},
        {"on device pixels at 1.5",
         180,
         {10, 10, 110, 110},
         {300, 0, 399, 99},
         {0, 0, 50, 50},
         true,
         {35, 35}},
        {"without a work area",
         120,
         {0, 0, 99, 99},
         {500, 0, 599, 99},
         {200, 200, 499, 399},
         true,
         {-100, -50},
         BRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowManagerModel model;
        model.SetDefaultScale(PixelScale::FromUnits(c.desktopUnits));
        model.SetWorkArea(c.workArea);
        std::deque<EventRecorder> recorders;
        auto add = [&](NativeWindowId id, BRect frame, DisplayWindowKind kind,
                       NativeWindowId parent) {
            DisplayWindowSpec windowSpec;
            windowSpec.frame = frame;
            windowSpec.kind = kind;
            windowSpec.parent = parent;
            model.Add(id, windowSpec, recorders.emplace_back().Sink());
        };
        add(1, c.owner, DisplayWindowKind::Titled, 0);
        add(2, c.front, DisplayWindowKind::Titled, 0);
        add(3, c.alert, DisplayWindowKind::Modal, c.ownParent ? 1 : 0);
        // The front window last: the parent is taken even when it is not in front.
        model.Show(1);
        model.Show(2);
        model.Show(3);
        model.DeliverEvents();
        const WindowManagerModel::Window& alert = *model.Find(3);
        EXPECT_EQ(BPoint(float(alert.x), float(alert.y)), c.leftTop);
        EXPECT_EQ(alert.Frame().Width(), c.alert.Width()) << "its size stays";
        const std::vector<DisplayEvent> moves = recorders[2].OfType(Type::Moved);
        if (c.leftTop == c.alert.LeftTop()) {
            EXPECT_TRUE(moves.empty());
        } else {
            ASSERT_EQ(moves.size(), 1u);
            EXPECT_EQ(moves[0].frame, alert.Frame());
        }
    }

    // The program moves it and its window; shown again, it stands over the window again.
    fModel.SetWorkArea(BRect(0, 0, 639, 479));
    const NativeWindowId main = Make(BRect(0, 0, 199, 199));
    const NativeWindowId alert = Make(BRect(0, 0, 99, 99), DisplayWindowKind::Modal, main);
    EXPECT_EQ(fModel.Find(alert)->Frame().LeftTop(), BPoint(50, 50));
    fModel.Hide(alert);
    fModel.Move(alert, 400, 300);
    fModel.Move(main, 100, 20);
    fModel.Show(alert);
    EXPECT_EQ(fModel.Find(alert)->Frame().LeftTop(), BPoint(150, 70));
}

// Two presses count as a double click within the time and the distance the desktop
// sets; 4 pixels each way unless it sets another.
TEST_F(WindowManagerModelTest, DoubleClickKeepsWithinTheDistance) {
    const NativeWindowId main = Make(BRect(0, 0, 199, 199));
    fModel.SetDoubleClickTime(60'000'000); // time is not what this is about
    struct Case {
        int distance; // 0: the default
        float step;
        int32 clicks;
    };
    const Case cases[] = {{0, 4, 2}, {0, 5, 1}, {10, 10, 2}, {10, 11, 1}};
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.distance) + " " + std::to_string(c.step));
        if (c.distance != 0)
            fModel.SetDoubleClickDistance(c.distance);
        x += 40; // far from the last case's presses
        for (float at : {x, x + c.step}) {
            fModel.PointerMoved(BPoint(at, 20));
            fModel.ButtonPressed(B_PRIMARY_MOUSE_BUTTON);
            fModel.ButtonReleased(B_PRIMARY_MOUSE_BUTTON);
        }
        fModel.DeliverEvents();
        EXPECT_EQ(Events(main).OfType(Type::MouseDown).back().clicks, c.clicks);
    }
}

} // namespace
