// Which scale each window draws at: pop-ups and alerts follow the window they belong to,
// in the shared window-manager model and on the headless display.
#include "toolkit/display/DisplayShared.h"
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
            fModel.Show(id);
            fModel.DeliverEvents();
        }
    }
    void SetScale(NativeWindowId id, int scale) {
        for (EventRecorder& r : fRecorders)
            r.Clear();
        fModel.SetScale(id, scale);
        fModel.DeliverEvents();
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
// A window never opens larger than the work area: it takes the largest scale, down to 1,
// at which it fits, and goes where all of it is on the work area; when shown it is told
// where it went. Counted with the window manager's frame (device pixels: left, right, top,
// bottom), which the display learns after it made the window and before it puts it on the
// screen, the window is smaller on the work area, and the frame lies on it too: its title
// bar first when the framed window is larger than the work area even at 1.
TEST(WindowFitTest, AWindowTakesTheLargestScaleThatFitsAndGoesOnTheWorkArea) {
    using Frame = WindowManagerModel::FrameExtents;
    struct Case {
        const char* what;
        int desktopUnits;
        BRect workArea; // screen coordinates at the desktop's scale
        Frame frame;
        BRect content;
        int units; // the scale it takes
        BPoint leftTop;
    } cases[] = {
        {"1920 × 1080 at 1.5: the main window fits",
         180,
         BRect(0, 0, 1279, 719),
         {},
         BRect(5, 22, 792, 570),
         180,
         BPoint(5, 22)},
        // 549 × 167/120 is 764 device pixels, 549 × 168/120 would be 769.
        {"1366 × 768 at 2: it shrinks to fit and moves up",
         240,
         BRect(0, 0, 682, 383),
         {},
         BRect(5, 22, 792, 570),
         167,
         BPoint(5, 2)},
        {"a panel takes the top 30 device pixels at 1.5",
         180,
         BRect(0, 20, 1279, 719),
         {},
         BRect(5, 5, 792, 553),
         180,
         BPoint(5, 20)},
        {"at 1 it only moves",
         120,
         BRect(0, 0, 799, 599),
         {},
         BRect(100, 100, 887, 648),
         120,
         BPoint(12, 51)},
        {"larger than the screen at 1: from its top left",
         120,
         BRect(0, 0, 799, 599),
         {},
         BRect(40, 40, 1039, 739),
         120,
         BPoint(0, 0)},
        {"off the left and top edges",
         120,
         BRect(0, 0, 799, 599),
         {},
         BRect(-50, -9, 49, 90),
         120,
         BPoint(0, 0)},
        {"a fitting window stays",
         240,
         BRect(0, 0, 959, 539),
         {},
         BRect(10, 10, 109, 59),
         240,
         BPoint(10, 10)},
        // 740 device rows for the content: 549 x 161/120 is 737, x 162/120 would be 741.
        {"framed, 1366 x 768 at 2",
         240,
         BRect(0, 0, 682, 383),
         {4, 4, 24, 4},
         BRect(5, 22, 792, 570),
         161,
         BPoint(5, 13)},
        // 812 rows are left of 840: 1.5 would fit the content alone, not the frame.
        {"the frame alone makes it shrink",
         180,
         BRect(0, 0, 1279, 559),
         {2, 2, 24, 4},
         BRect(5, 22, 792, 570),
         177,
         BPoint(5, 17)},
        {"framed below a panel at 1.5",
         180,
         BRect(0, 20, 1279, 719),
         {2, 2, 30, 6},
         BRect(5, 5, 792, 553),
         180,
         BPoint(5, 40)},
        {"framed at 1 it moves in from the bottom right",
         120,
         BRect(0, 0, 799, 599),
         {1, 1, 20, 4},
         BRect(100, 100, 887, 648),
         120,
         BPoint(11, 47)},
        {"framed too tall at 1: the title bar on the screen",
         120,
         BRect(0, 0, 791, 559),
         {1, 1, 20, 4},
         BRect(5, 22, 792, 570),
         120,
         BPoint(3, 20)},
        {"a window that fits framed stays",
         120,
         BRect(0, 0, 799, 599),
         {1, 1, 20, 4},
         BRect(10, 30, 109, 79),
         120,
         BPoint(10, 30)},
    };
    for (const Case& c : cases) {
        WindowManagerModel model;
        const PixelScale desktop = PixelScale::FromUnits(c.desktopUnits);
        model.SetDefaultScale(desktop);
        model.SetWorkArea(c.workArea);
        EventRecorder recorder;
        DisplayWindowSpec windowSpec = WindowOfKind(Kind::Titled);
        windowSpec.frame = c.content;
        model.Add(1, windowSpec, recorder.Sink());
        if (c.frame != Frame{}) {
            model.SetFrame(1, c.frame, true);
            EXPECT_TRUE(model.TakeEvents().empty()) << c.what << ": not shown, so not told yet";
        }
        EXPECT_EQ(model.Scale(1).Units(), c.units) << c.what;
        const WindowManagerModel::Window& w = *model.Find(1);
        EXPECT_EQ(BPoint(float(w.x), float(w.y)), c.leftTop) << c.what;
        EXPECT_EQ(model.FittingScale(w.width, w.height, desktop, c.frame).Units(), c.units)
            << c.what;

        // The frame's corners on the work area's device pixels where it fits there at the
        // scale it took; its top left at least.
        const WindowManagerModel::DeviceSpan span = model.OnScreen(w);
        const int areaLeft = desktop.ToDevice(int(c.workArea.left));
        const int areaTop = desktop.ToDevice(int(c.workArea.top));
        const int areaRight = desktop.ToDevice(int(c.workArea.right) + 1);
        const int areaBottom = desktop.ToDevice(int(c.workArea.bottom) + 1);
        EXPECT_GE(span.left - c.frame.left, areaLeft) << c.what;
        EXPECT_GE(span.top - c.frame.top, areaTop) << c.what;
        if (span.right - span.left + c.frame.left + c.frame.right <= areaRight - areaLeft &&
            span.bottom - span.top + c.frame.top + c.frame.bottom <= areaBottom - areaTop) {
            EXPECT_LE(span.right + c.frame.right, areaRight) << c.what;
            EXPECT_LE(span.bottom + c.frame.bottom, areaBottom) << c.what;
        }

        model.Show(1);
        model.DeliverEvents();
        const auto moves = recorder.OfType(DisplayEvent::Type::Moved);
        if (c.leftTop == c.content.LeftTop()) {
            EXPECT_TRUE(moves.empty()) << c.what;
        } else {
            ASSERT_EQ(moves.size(), 1u) << c.what;
            EXPECT_EQ(moves[0].frame.LeftTop(), c.leftTop) << c.what;
            EXPECT_EQ(moves[0].frame.Width(), c.content.Width()) << "its own size stays";
        }
        EXPECT_TRUE(recorder.OfType(DisplayEvent::Type::Resized).empty()) << c.what;
    }
}

// The frame may come when the toolkit has already shown the window (the display waits
// for it before it maps): the window is told of its new scale and place at once, its alert
// follows its scale and stands again over it. Once on the screen, a new frame (another
// theme) moves nothing.
TEST(WindowFitTest, AFrameLearntLateFitsOnlyWhatIsNotOnTheScreenYet) {
    const WindowManagerModel::FrameExtents frame{4, 4, 24, 4};
    WindowManagerModel model;
    model.SetDefaultScale(2);
    model.SetWorkArea(BRect(0, 0, 682, 383));
    std::deque<EventRecorder> recorders;
    DisplayWindowSpec main = WindowOfKind(Kind::Titled);
    main.frame = BRect(5, 22, 792, 570);
    EventRecorder& mainEvents = recorders.emplace_back();
    model.Add(1, main, mainEvents.Sink());
    model.Move(1, 5, 30); // where the program puts it before it shows it
    model.Show(1);
    EventRecorder& alertEvents = recorders.emplace_back();
    model.Add(2, WindowOfKind(Kind::Modal, 1), alertEvents.Sink());
    model.Show(2);
    model.DeliverEvents();
    mainEvents.Clear();
    alertEvents.Clear();

    EXPECT_TRUE(model.SetFrame(1, frame, true));
    model.DeliverEvents();
    EXPECT_EQ(model.Scale(1).Units(), 161);
    EXPECT_EQ(model.Scale(2).Units(), 161) << "the alert follows its window";
    const auto resizes = mainEvents.OfType(DisplayEvent::Type::Resized);
    ASSERT_EQ(resizes.size(), 1u);
    EXPECT_EQ(resizes[0].frame.Width(), 787) << "its own size stays";
    const auto moves = mainEvents.OfType(DisplayEvent::Type::Moved);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].frame.LeftTop(), BPoint(5, 13));
    EXPECT_EQ(alertEvents.OfType(DisplayEvent::Type::Resized).size(), 1u);
    mainEvents.Clear();
    alertEvents.Clear();
    EXPECT_FALSE(model.SetFrame(1, frame, true)) << "the same frame again";
    EXPECT_TRUE(model.TakeEvents().empty());

    // Centred on the main window's device pixels 10..1067 x 26..763, 134 x 67 of its own.
    EXPECT_TRUE(model.SetFrame(2, frame, true)) << "the alert stands over its window again";
    model.DeliverEvents();
    const auto alertMoves = alertEvents.OfType(DisplayEvent::Type::Moved);
    ASSERT_EQ(alertMoves.size(), 1u);
    EXPECT_EQ(alertMoves[0].frame.LeftTop(), BPoint(236, 180));
    EXPECT_EQ(model.Scale(2).Units(), 161);

    EXPECT_FALSE(model.SetFrame(1, {4, 4, 40, 4}, false)) << "on the screen";
    EXPECT_TRUE(model.TakeEvents().empty());
    EXPECT_EQ(model.Scale(1).Units(), 161);
    EXPECT_EQ(model.Find(1)->y, 13);
    EXPECT_EQ(model.Find(1)->frame.top, 40) << "kept for the next fit";
    EXPECT_EQ(model.FittingScale(788, 549, 2, model.Find(1)->frame).Units(), 158);
    EXPECT_TRUE(mainEvents.Events().empty());
}

// Its pop-ups and alerts take the scale it took; a pop-up is not fitted on its own.
TEST(WindowFitTest, AlertsAndPopUpsFollowTheFittedWindow) {
    WindowManagerModel model;
    model.SetDefaultScale(2);
    model.SetWorkArea(BRect(0, 0, 682, 383));
    std::deque<EventRecorder> recorders;
    DisplayWindowSpec main = WindowOfKind(Kind::Titled);
    main.frame = BRect(5, 22, 792, 570);
    model.Add(1, main, recorders.emplace_back().Sink());
    model.Show(1);
    model.DeliverEvents();
    model.Add(2, WindowOfKind(Kind::Modal), recorders.emplace_back().Sink());
    DisplayWindowSpec hint = WindowOfKind(Kind::Floating, 1);
    hint.frame = BRect(600, 370, 900, 390); // partly off the screen, as a hint may be
    model.Add(3, hint, recorders.emplace_back().Sink());
    EXPECT_EQ(model.Scale(2).Units(), 167);
    EXPECT_EQ(model.Scale(3).Units(), 167);
    EXPECT_EQ(model.Find(3)->x, 600) << "a pop-up stays where its window put it";
}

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

// A frame's damage in device pixels covers every device pixel of the logical pixels it
// names, whole, and neighbouring logical rectangles stay neighbours without a gap or an
// overlap; what lies outside the frame is cut off, and no damage at all is the whole frame.
TEST(DamagedDeviceRectsTest, CoverTheLogicalDamageInWholeDevicePixels) {
    using display_shared::DeviceRect;
    struct Case {
        int units;
        int logicalWidth, logicalHeight;
        std::vector<BRect> dirty;
        std::vector<DeviceRect> device;
    } cases[] = {
        {120, 100, 100, {BRect(10, 20, 29, 39)}, {{10, 20, 20, 20}}},
        {180, 100, 100, {BRect(1, 1, 2, 2)}, {{2, 2, 3, 3}}},
        {180, 100, 100, {BRect(0.5f, 0.5f, 1.2f, 1.2f)}, {{0, 0, 5, 5}}},
        {150, 100, 100, {BRect(0, 0, 2, 0), BRect(3, 0, 5, 0)}, {{0, 0, 4, 1}, {4, 0, 4, 1}}},
        {240, 10, 10, {BRect(5, 5, 20, 20)}, {{10, 10, 10, 10}}},
        {210, 10, 10, {}, {{0, 0, 18, 18}}},
        {120, 10, 10, {BRect(), BRect(2, 2, 2, 2)}, {{2, 2, 1, 1}}},
    };
    for (const Case& c : cases) {
        DisplayFrame frame;
        frame.scale = PixelScale::FromUnits(c.units);
        frame.width = frame.scale.ToDevice(c.logicalWidth);
        frame.height = frame.scale.ToDevice(c.logicalHeight);
        frame.dirty = c.dirty;
        const std::vector<DeviceRect> got = display_shared::DamagedDeviceRects(frame);
        ASSERT_EQ(got.size(), c.device.size()) << c.units;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, c.device[i].x) << c.units << " #" << i;
            EXPECT_EQ(got[i].y, c.device[i].y) << c.units << " #" << i;
            EXPECT_EQ(got[i].width, c.device[i].width) << c.units << " #" << i;
            EXPECT_EQ(got[i].height, c.device[i].height) << c.units << " #" << i;
        }
    }
}

} // namespace
