// The parts of the window-manager model that only native displays reach: what their
// server reports about the pointer and the focus, and keys that go up elsewhere.
#include "toolkit/display/WindowManagerModel.h"
#include "toolkit/support/InterfaceDefs.h"

#include "tests/display/EventRecorder.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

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
        WindowManagerModel::Outbox out;
        fModel.Show(id, out);
        WindowManagerModel::Deliver(out);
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
    WindowManagerModel::Outbox out;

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
        fModel.PointerMoved(c.where, out, c.over);
        EXPECT_EQ(fModel.Hover(), c.hover) << c.what;
    }
    WindowManagerModel::Deliver(out);
    EXPECT_TRUE(Events(pop).Events().empty());

    // A held button keeps the window whatever the server reports.
    fModel.PointerMoved(BPoint(10, 10), out, main);
    fModel.ButtonPressed(B_PRIMARY_MOUSE_BUTTON, out, main);
    fModel.PointerMoved(BPoint(500, 500), out, 0);
    EXPECT_EQ(fModel.Capture(), main);
    fModel.ButtonReleased(B_PRIMARY_MOUSE_BUTTON, out, 0);
    EXPECT_EQ(fModel.Hover(), 0u);
    WindowManagerModel::Deliver(out);
    EXPECT_EQ(Events(main).OfType(Type::MouseMoved).back().where, BPoint(500, 500));
}

TEST_F(WindowManagerModelTest, NativeFocusIsTakenOrHandedBack) {
    NativeWindowId main = Make(BRect(0, 0, 199, 199));
    NativeWindowId other = Make(BRect(300, 0, 399, 99));
    NativeWindowId pop = Make(BRect(50, 50, 149, 69), DisplayWindowKind::Floating, main);
    WindowManagerModel::Outbox out;

    EXPECT_EQ(fModel.NativeFocus(main, out), 0u);
    EXPECT_EQ(fModel.Active(), main);
    EXPECT_EQ(fModel.NativeFocus(pop, out), main) << "a pop-up gives the focus back";
    EXPECT_EQ(fModel.Active(), main);
    EXPECT_EQ(fModel.NativeFocus(0, out), 0u) << "focus to another program";
    EXPECT_EQ(fModel.Active(), 0u);

    NativeWindowId alert = Make(BRect(100, 100, 199, 149), DisplayWindowKind::Modal, main);
    EXPECT_EQ(fModel.Active(), alert);
    EXPECT_EQ(fModel.NativeFocus(other, out), alert) << "an alert blocks the others";
    EXPECT_EQ(fModel.Active(), alert);
    EXPECT_EQ(fModel.FrontWindow(), other);
    WindowManagerModel::Deliver(out);
    EXPECT_EQ(Events(other).Count(Type::Activated), 1u); // when it was shown
}

TEST_F(WindowManagerModelTest, KeyUpGoesWhereItsKeyDownWentAndGeometryChangesAreSentOnce) {
    NativeWindowId a = Make(BRect(0, 0, 99, 99));
    NativeWindowId b = Make(BRect(200, 0, 299, 99));
    ClearAll();
    WindowManagerModel::Outbox out;

    DisplayEvent key;
    key.bytes = "x";
    key.key = 53;
    fModel.SetModifiers(B_SHIFT_KEY);
    fModel.KeyDown(key, out); // to b, the active one
    fModel.Activate(a, out);
    fModel.SetModifiers(0);
    fModel.KeyUp(53, out);
    fModel.KeyUp(53, out); // a second release of a key not held: nothing
    fModel.ResizedByManager(a, 120, 100, out);
    fModel.ResizedByManager(a, 120, 100, out);
    fModel.MovedByManager(a, 0, 0, out); // where it already is
    WindowManagerModel::Deliver(out);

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
