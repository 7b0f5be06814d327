// Which scale each window draws at: pop-ups and alerts follow the window they belong to,
// in the shared window-manager model and on the headless display.
#include "toolkit/display/WindowManagerModel.h"
#include "toolkit/display/headless/HeadlessDisplay.h"

#include "tests/display/EventRecorder.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace {

using Kind = DisplayWindowKind;

DisplayWindowSpec WindowOfKind(Kind kind, NativeWindowId parent = 0) {
    DisplayWindowSpec windowSpec;
    windowSpec.frame = BRect(10, 10, 109, 59);
    windowSpec.kind = kind;
    windowSpec.parent = parent;
    return windowSpec;
}

class WindowScaleModelTest : public ::testing::Test {
protected:
    WindowManagerModel fModel;
    NativeWindowId fNextId = 1;
    std::deque<EventRecorder> fRecorders;
    std::map<NativeWindowId, EventRecorder*> fById;

    NativeWindowId Add(Kind kind, NativeWindowId parent = 0, bool show = true) {
        const NativeWindowId id = fNextId++;
        AddAs(id, kind, parent, show);
        return id;
    }
    void AddAs(NativeWindowId id, Kind kind, NativeWindowId parent = 0, bool show = true) {
        EventRecorder& recorder = fRecorders.emplace_back();
        fById[id] = &recorder;
        fModel.Add(id, WindowOfKind(kind, parent), recorder.Sink());
        if (show) {
            WindowManagerModel::Outbox out;
            fModel.Show(id, out);
            WindowManagerModel::Deliver(out);
        }
    }
    void SetScale(NativeWindowId id, int scale) {
        for (EventRecorder& r : fRecorders)
            r.Clear();
        WindowManagerModel::Outbox out;
        fModel.SetScale(id, scale, out);
        WindowManagerModel::Deliver(out);
    }
    // The frames of the Resized events the window got from the last SetScale.
    std::vector<BRect> Resizes(NativeWindowId id) const {
        std::vector<BRect> frames;
        for (const DisplayEvent& e : fById.at(id)->OfType(DisplayEvent::Type::Resized))
            frames.push_back(e.frame);
        return frames;
    }
};

TEST_F(WindowScaleModelTest, NewWindowsFollowTheWindowTheyBelongTo) {
    fModel.SetDefaultScale(2);
    const NativeWindowId main = Add(Kind::Titled);
    const NativeWindowId hidden = Add(Kind::Titled, 0, false);
    SetScale(main, 3);
    SetScale(hidden, 1);

    struct Case {
        const char* what;
        Kind kind;
        NativeWindowId parent;
        int scale;
    };
    const Case cases[] = {
        {"a titled window starts at the default", Kind::Titled, 0, 2},
        {"a titled window naming a parent does not follow it", Kind::Titled, main, 2},
        {"a pop-up takes its parent's", Kind::Floating, main, 3},
        {"a pop-up of a hidden parent still takes its parent's", Kind::Floating, hidden, 1},
        {"a pop-up of an unknown window takes the default", Kind::Floating, 99, 2},
        {"a pop-up of no window takes the default", Kind::Floating, 0, 2},
        {"an alert with a parent takes its parent's", Kind::Modal, hidden, 1},
        {"an alert without one takes the front window's", Kind::Modal, 0, 3},
    };
    for (const Case& c : cases) {
        const NativeWindowId id = Add(c.kind, c.parent, false);
        EXPECT_EQ(fModel.Scale(id), c.scale) << c.what;
    }
    EXPECT_EQ(fModel.Scale(12345), 2) << "an unknown window";
}

TEST_F(WindowScaleModelTest, AnAlertWithoutAFrontWindowTakesTheDefault) {
    fModel.SetDefaultScale(3);
    const NativeWindowId hidden = Add(Kind::Titled, 0, false);
    SetScale(hidden, 1);
    EXPECT_EQ(fModel.Scale(Add(Kind::Modal)), 3);
}

// Each shown window whose scale changed is told by a Resized event of its unchanged frame.
TEST_F(WindowScaleModelTest, ChangingAWindowsScaleCarriesItsPopUpsAndAlertsAlong) {
    const NativeWindowId main = Add(Kind::Titled);
    const NativeWindowId hint = Add(Kind::Floating, main);
    const NativeWindowId alert = Add(Kind::Modal, main);
    const NativeWindowId alertsPopUp = Add(Kind::Floating, alert);
    const NativeWindowId hiddenPopUp = Add(Kind::Floating, main, false);
    const NativeWindowId other = Add(Kind::Titled);
    const NativeWindowId othersPopUp = Add(Kind::Floating, other);
    const NativeWindowId titledNamingMain = Add(Kind::Titled, main);
    const std::vector<BRect> told{WindowOfKind(Kind::Titled).frame};

    SetScale(main, 2);
    for (NativeWindowId id : {main, hint, alert, alertsPopUp}) {
        EXPECT_EQ(fModel.Scale(id), 2) << "window " << id;
        EXPECT_EQ(Resizes(id), told) << "window " << id;
    }
    EXPECT_EQ(fModel.Scale(hiddenPopUp), 2);
    EXPECT_TRUE(Resizes(hiddenPopUp).empty()) << "a hidden window draws nothing";
    for (NativeWindowId id : {other, othersPopUp, titledNamingMain}) {
        EXPECT_EQ(fModel.Scale(id), 1) << "window " << id;
        EXPECT_TRUE(Resizes(id).empty()) << "window " << id;
    }

    SetScale(main, 2);
    EXPECT_TRUE(Resizes(main).empty()) << "no change, no event";

    // A pop-up set apart keeps its own until its parent changes again.
    SetScale(hint, 3);
    EXPECT_EQ(fModel.Scale(main), 2);
    EXPECT_TRUE(Resizes(main).empty());
    SetScale(main, 1);
    EXPECT_EQ(fModel.Scale(hint), 1);
}

// Native ids can come back after a window has gone, so two pop-ups may name each other.
TEST_F(WindowScaleModelTest, PopUpsNamingEachOtherEndTheWalk) {
    AddAs(1, Kind::Floating, 2);
    AddAs(2, Kind::Floating, 1);
    SetScale(1, 3);
    EXPECT_EQ(fModel.Scale(1), 3);
    EXPECT_EQ(fModel.Scale(2), 3);
}

// The toolkit asks for the scale as soon as it has made the window, before the display
// thread has caught up; the answer must already be the parent's.
TEST(HeadlessWindowScaleTest, APopUpHasItsParentsScaleFromTheStart) {
    HeadlessDisplay display(640, 480, 2);
    const auto ignore = [](const DisplayEvent&) {};
    const NativeWindowId main = display.CreateWindow(WindowOfKind(Kind::Titled), ignore);
    EXPECT_EQ(display.WindowScale(main), 2);
    display.ShowWindow(main);
    display.SetWindowScale(main, 3);

    const NativeWindowId hint = display.CreateWindow(WindowOfKind(Kind::Floating, main), ignore);
    EXPECT_EQ(display.WindowScale(hint), 3);
    const NativeWindowId second = display.CreateWindow(WindowOfKind(Kind::Titled), ignore);
    EXPECT_EQ(display.WindowScale(second), 2);
    ASSERT_TRUE(display.WaitUntilIdle());
    const NativeWindowId alert = display.CreateWindow(WindowOfKind(Kind::Modal), ignore);
    EXPECT_EQ(display.WindowScale(alert), 3) << "the front window's";

    display.SetWindowScale(main, 7);
    EXPECT_EQ(display.WindowScale(main), 3) << "at most 3";
    EXPECT_EQ(display.WindowScale(hint), 3);
    display.SetWindowScale(main, 0);
    EXPECT_EQ(display.WindowScale(hint), 1) << "at least 1";
}

} // namespace
