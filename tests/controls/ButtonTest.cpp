/*
 * Drives push buttons in a headless window by pointer, touch and keyboard, and checks what they
 * send and what value they show. Input goes in through `driver`, and results come back two ways:
 * as messages counted in `windowLog`, and as the button's state read under the window's lock.
 * Input is handled on other threads, so the tests call `Idle()` before they read a count or a
 * value; without it, a zero could just mean "not yet". The logs are never cleared within a test,
 * so later counts include earlier pushes. The parameterised fixtures run one test body over drag
 * paths, touch sequences, keys and screen scales.
 */
#include "tests/controls/ControlsHarness.h"
#include "tests/controls/RecordingLooper.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/kernel/SystemTime.h"
#include "toolkit/render/ClassicLook.h"

namespace {

// Each button gets its own code, so the log tells which of the two was pushed.
constexpr uint32 kPushed = FourCC("push");
constexpr uint32 kOther = FourCC("othr");

// One button in a window, with the window logging what reaches it.
class ButtonTest : public ControlsHarness {
protected:
    // The base `SetUp` comes first because `OpenWindow` needs the running driver. Frames include
    // both edges, so (50, 40, 129, 64) is 80 by 25 pixels. `other` starts at row 70, which leaves
    // rows 65 to 69 as a gap belonging to neither button.
    void SetUp() override {
        ControlsHarness::SetUp();
        window = OpenWindow(BRect(100, 100, 299, 199), [this](BWindow* w) {
            button = new BButton(BRect(50, 40, 129, 64), "button", "Push", new BMessage(kPushed));
            other = new BButton(BRect(50, 70, 129, 94), "other", "Other", new BMessage(kOther));
            w->AddChild(button);
            w->AddChild(other);
        });
    }

    // In the button's own coordinates: columns run 0 to 79 and rows 0 to 24, so row 12 is the
    // exact middle.
    BPoint Centre() const { return BPoint(40, 12); }
    size_t Pushes() const { return windowLog->CountOf(kPushed); }
    // Starts from -1, which is neither on nor off, so a body that did not run cannot pass for a
    // real state.
    int32 ValueNow() {
        int32 value = -1;
        Locked(window, [&] { value = button->Value(); });
        return value;
    }

    BWindow* window = nullptr;
    BButton* button = nullptr;
    BButton* other = nullptr;
};

TEST_F(ButtonTest, ClickInsideSendsOneCopyToTheWindowWithTheInvokeFields) {
    // Taken before the click, so the message's "when" can be no earlier than this.
    bigtime_t before = system_time();
    driver->Click(button, Centre());
    ASSERT_TRUE(windowLog->WaitFor(1));
    // `WaitFor(1)` is satisfied by the first message; idling as well gives a wrongly sent second
    // one time to arrive before the exact count below.
    Idle();

    ASSERT_EQ(Pushes(), 1u);
    BMessage sent = windowLog->Messages().front();
    EXPECT_EQ(sent.what, kPushed);
    int64 when = 0;
    ASSERT_EQ(sent.FindInt64("when", &when), B_OK);
    EXPECT_GE(when, before);
    void* source = nullptr;
    ASSERT_EQ(sent.FindPointer("source", &source), B_OK);
    EXPECT_EQ(source, button);
    int32 value = -1;
    EXPECT_EQ(sent.FindInt32("be:value", &value), B_OK);
    // The button's own message stays as it was: each push sends a copy.
    Locked(window, [&] { EXPECT_FALSE(button->Message()->HasPointer("source")); });
    EXPECT_EQ(ValueNow(), B_CONTROL_OFF);
}

TEST_F(ButtonTest, SetTargetSendsToAHandlerInAnotherLooper) {
    auto log = std::make_shared<MessageLog>();
    auto* looper = new RecordingLooper(log);
    looper->Run();
    // The looper is itself the handler, so no separate looper is named. From here on the button's
    // messages bypass the window, which the zero count of `Pushes()` below confirms.
    Locked(window, [&] { button->SetTarget(looper, nullptr); });

    driver->Click(button, Centre());
    ASSERT_TRUE(log->WaitFor(1));
    Idle();
    EXPECT_EQ(log->CountOf(kPushed), 1u);
    EXPECT_EQ(Pushes(), 0u);

    // `Quit` must be called with the looper locked; it also ends and deletes the looper, so
    // neither an `Unlock` nor a `delete` follows.
    if (looper->Lock())
        looper->Quit();
}

// A press inside, a path of moves with the button held, then the release where the
// path ends: pushing needs both the press and the release inside.
struct DragCase {
    const char* name;
    std::vector<BPoint> path; // button-local points, after the press at the centre
    // The value after the last move, with the button still held: on if the path ends inside, off
    // if it ends outside.
    int32 valueBeforeRelease;
    size_t pushes;
};

void PrintTo(const DragCase& c, std::ostream* os) {
    *os << c.name;
}

class ButtonDragTest : public ButtonTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(ButtonDragTest, PushesOnlyWhenReleasedInside) {
    const DragCase& c = GetParam();
    driver->MovePointer(button, Centre());
    driver->Press();
    // Lets the press be handled before any move, so the pressed value is read at the centre and
    // not somewhere along the path.
    Idle();
    EXPECT_EQ(ValueNow(), B_CONTROL_ON) << "pressed look while held inside";
    for (BPoint p : c.path)
        driver->MovePointer(button, p);
    Idle();
    EXPECT_EQ(ValueNow(), c.valueBeforeRelease);
    driver->Release();
    Idle();
    EXPECT_EQ(Pushes(), c.pushes);
    EXPECT_EQ(ValueNow(), B_CONTROL_OFF);
}

// Button-local points against an 80 by 25 button. (120, 12) is past the right edge but, at window
// column 170, still in the 200 wide window; (40, 40) is window row 80, on `other`; (400, 12) is
// window column 450, so that release happens outside the window and must still reset the button.
// "OutAndBackIn" shows that leaving does not cancel the press: returning turns the value on again
// and the release pushes.
INSTANTIATE_TEST_SUITE_P(
    Paths, ButtonDragTest,
    ::testing::Values(DragCase{"StayInside", {BPoint(45, 14)}, B_CONTROL_ON, 1},
                      DragCase{"OutAndReleased", {BPoint(120, 12)}, B_CONTROL_OFF, 0},
                      DragCase{"OntoAnotherButton", {BPoint(40, 40)}, B_CONTROL_OFF, 0},
                      DragCase{"OutAndBackIn", {BPoint(40, -30), BPoint(30, 10)}, B_CONTROL_ON, 1},
                      DragCase{"OutsideTheWindow", {BPoint(400, 12)}, B_CONTROL_OFF, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the whole log, so a push from `other`, which saw the release but not the press, would
// fail it too.
TEST_F(ButtonTest, ReleaseOverAnotherButtonPushesNeither) {
    driver->MovePointer(button, Centre());
    driver->Press();
    driver->MovePointer(other, BPoint(40, 12));
    driver->Release();
    Idle();
    EXPECT_EQ(windowLog->Count(), 0u);
}

// A touch screen's points: each step is one point touching down, moving or lifting,
// at a button-local place (or the whole touch cancelled).
struct TouchStep {
    enum Kind { Down, Move, Up, Cancel } kind;
    // Ties the steps of one point together; `Cancel` ignores it, since it ends the touch as a
    // whole.
    int32 id;
    BPoint where; // for Down and Move, in `button`'s coordinates
};

// Expected pushes of both buttons. A local y of 42 is row 12 of `other`, 30 rows further down. In
// "SecondPointIgnored" point 2 lands there while point 1 still holds `button`, so just point 1's
// lift counts, giving 1 and 0. Once point 1 has lifted first, point 2 acts as a new press, giving
// 1 and 1.
struct TouchCase {
    const char* name;
    std::vector<TouchStep> steps;
    size_t pushes;
    size_t otherPushes;
};

void PrintTo(const TouchCase& c, std::ostream* os) {
    *os << c.name;
}

class ButtonTouchTest : public ButtonTest, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(ButtonTouchTest, OneTouchPointActsAsThePrimaryButton) {
    // Touches are given in screen coordinates, so the button's top left corner on the screen is
    // added to each local place.
    const BPoint origin = driver->ScreenFrame(button).LeftTop();
    HeadlessDisplay& screen = driver->Screen();
    for (const TouchStep& step : GetParam().steps) {
        switch (step.kind) {
        case TouchStep::Down:
            screen.TouchDown(step.id, origin + step.where);
            break;
        case TouchStep::Move:
            screen.TouchMove(step.id, origin + step.where);
            break;
        case TouchStep::Up:
            screen.TouchUp(step.id);
            break;
        case TouchStep::Cancel:
            screen.CancelTouch();
            break;
        }
    }
    Idle();
    EXPECT_EQ(Pushes(), GetParam().pushes);
    EXPECT_EQ(windowLog->CountOf(kOther), GetParam().otherPushes);
    EXPECT_EQ(ValueNow(), B_CONTROL_OFF);
}

// `other` stands 30 pixels below `button`.
INSTANTIATE_TEST_SUITE_P(
    Touches, ButtonTouchTest,
    ::testing::Values(
        TouchCase{"Tap", {{TouchStep::Down, 7, {40, 12}}, {TouchStep::Up, 7, {}}}, 1, 0},
        TouchCase{"DragOffAndLift",
                  {{TouchStep::Down, 1, {40, 12}},
                   {TouchStep::Move, 1, {40, 42}},
                   {TouchStep::Up, 1, {}}},
                  0,
                  0},
        TouchCase{"SecondPointIgnored",
                  {{TouchStep::Down, 1, {40, 12}},
                   {TouchStep::Down, 2, {40, 42}},
                   {TouchStep::Move, 2, {400, 400}},
                   {TouchStep::Up, 2, {}},
                   {TouchStep::Up, 1, {}}},
                  1,
                  0},
        TouchCase{"SecondPointAfterTheFirstLifted",
                  {{TouchStep::Down, 1, {40, 12}},
                   {TouchStep::Up, 1, {}},
                   {TouchStep::Down, 2, {40, 42}},
                   {TouchStep::Up, 2, {}}},
                  1,
                  1},
        TouchCase{
            "CancelPushesNothing",
            {{TouchStep::Down, 1, {40, 12}}, {TouchStep::Cancel, 0, {}}, {TouchStep::Up, 1, {}}},
            0,
            0}),
    [](const auto& info) { return std::string(info.param.name); });

class ButtonKeyTest : public ButtonTest, public ::testing::WithParamInterface<const char*> {};

// No pointer is involved: focus alone must bring the key to the button.
TEST_P(ButtonKeyTest, FocusedButtonPushesOnKey) {
    Locked(window, [&] { button->MakeFocus(true); });
    driver->PressKey(GetParam());
    ASSERT_TRUE(windowLog->WaitFor(1));
    Idle();
    EXPECT_EQ(Pushes(), 1u);
    EXPECT_EQ(windowLog->CountOf(kOther), 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, ButtonKeyTest, ::testing::Values("Space", "Enter"));

// Counts build up through the test: `other` is pushed by Space and by the first Enter, `button` by
// the second Enter, and the last Enter pushes nothing.
TEST_F(ButtonTest, UnfocusedButtonIgnoresKeysUnlessItIsTheDefault) {
    Locked(window, [&] { other->MakeFocus(true); });
    driver->PressKey("Space");
    Idle();
    EXPECT_EQ(Pushes(), 0u);
    EXPECT_EQ(windowLog->CountOf(kOther), 1u);

    // Enter with the focus on another button goes to that button; with no focus, to
    // the default button.
    Locked(window, [&] { button->MakeDefault(true); });
    driver->PressKey("Enter");
    Idle();
    EXPECT_EQ(Pushes(), 0u);
    EXPECT_EQ(windowLog->CountOf(kOther), 2u);

    Locked(window, [&] { other->MakeFocus(false); });
    driver->PressKey("Enter");
    // The third message in all: two from `other` and now one from `button`.
    ASSERT_TRUE(windowLog->WaitFor(3));
    Idle();
    EXPECT_EQ(Pushes(), 1u);

    // With neither a focused nor a default button left, Enter has nowhere to go and the count
    // stays at 1.
    Locked(window, [&] { button->MakeDefault(false); });
    driver->PressKey("Enter");
    Idle();
    EXPECT_EQ(Pushes(), 1u);
}

// Focus is requested as well, so that the Space key is aimed at the disabled button and not simply
// at nothing.
TEST_F(ButtonTest, DisabledButtonTakesNoClickAndNoKey) {
    Locked(window, [&] {
        button->SetEnabled(false);
        button->MakeFocus(true);
    });
    driver->Click(button, Centre());
    driver->PressKey("Space");
    Idle();
    EXPECT_EQ(Pushes(), 0u);
    EXPECT_EQ(ValueNow(), B_CONTROL_OFF);
}

TEST_F(ButtonTest, LabelIsCopiedAndSetLabelRedraws) {
    // A writable array, so the test can change the caller's text after `SetLabel` and see whether
    // the button kept its own copy.
    char label[] = "Push";
    Canvas before = ViewPixels(button);
    Locked(window, [&] {
        button->SetLabel(label);
        label[0] = 'X';
        EXPECT_STREQ(button->Label(), "Push");
        button->SetLabel("Pull");
    });
    Idle();
    Canvas after = ViewPixels(button);
    int changed = 0;
    for (int y = 0; y < before.Height(); y++) {
        for (int x = 0; x < before.Width(); x++)
            changed += before.PixelAt(x, y) == after.PixelAt(x, y) ? 0 : 1;
    }
    EXPECT_GT(changed, 10) << "the new label is drawn";
}

TEST_F(ButtonTest, ControlTakesItsParentsViewColourWhenAttached) {
    BButton* late = nullptr;
    BView* panel = nullptr;
    Locked(window, [&] {
        panel = new BView(BRect(0, 0, 40, 30), "panel", B_FOLLOW_NONE, B_WILL_DRAW);
        // The colour must be set before the button is added, because the button takes it over at
        // the moment of attaching.
        panel->SetViewColor(10, 20, 30);
        window->AddChild(panel);
        late = new BButton(BRect(2, 2, 30, 20), "late", "L", new BMessage(FourCC("late")));
        panel->AddChild(late);
        EXPECT_EQ(late->ViewColor(), make_color(10, 20, 30));
        // A colour set after attaching stays.
        late->SetViewColor(1, 2, 3);
    });
    Idle();
    Locked(window, [&] { EXPECT_EQ(late->ViewColor(), make_color(1, 2, 3)); });
}

// Two buttons side by side on a screen of a higher scale: the pointer on the last device
// pixel of the left one presses it, on the next device pixel the right one. At 2 the
// last device pixel of a logical one lies half a logical pixel inside it; at 1.25, 1.5 and
// 1.75 a logical pixel's device pixels are rounded.
class AdjacentButtonsTest : public ControlsHarness, public ::testing::WithParamInterface<int> {
protected:
    // `scale` must be set before the base `SetUp`, which builds the driver with it. The units are
    // 120ths, so 150 means 1.25 and 240 means 2. The left button ends at column 129 and the right
    // one starts at 130, with no gap between.
    void SetUp() override {
        scale = PixelScale::FromUnits(GetParam());
        ControlsHarness::SetUp();
        window = OpenWindow(kWindow, [this](BWindow* w) {
            left = new BButton(BRect(50, 40, 129, 64), "left", "Left", new BMessage(kPushed));
            right = new BButton(BRect(130, 40, 209, 64), "right", "Right", new BMessage(kOther));
            w->AddChild(left);
            w->AddChild(right);
        });
    }

    static constexpr BRect kWindow = BRect(101, 103, 400, 250);
    BWindow* window = nullptr;
    BButton* left = nullptr;
    BButton* right = nullptr;
};

TEST_P(AdjacentButtonsTest, TheLastDevicePixelOfAButtonIsOnTheButton) {
    // The screen's device pixels of the window's logical column 130, where the right
    // button starts, and of row 52, the buttons' middle.
    const int originX = scale.ToDevice(int(kWindow.left));
    const int originY = scale.ToDevice(int(kWindow.top));
    // Window origin and offset are converted separately and then added. At scale 2 that is 202 +
    // 260 = 462, so the left button's last device column is 461.
    const int boundary = originX + scale.ToDevice(130);
    const int row = originY + scale.ToDevice(52);
    const HeadlessImage screen = driver->ScreenImage();
    const rgb_color outline = ClassicLook::Table().outline;
    // Both edges are confirmed in the picture first; if the computed boundary were off, the clicks
    // below would prove nothing.
    ASSERT_EQ(screen.PixelAt(boundary - 1, row), outline) << "the left button's right edge";
    ASSERT_EQ(screen.PixelAt(boundary, row), outline) << "the right button's left edge";
    const struct {
        int device;
        uint32 pushed;
    } cases[] = {{boundary - 1, kPushed}, {boundary, kOther}};
    for (const auto& c : cases) {
        // Both clicks share one log, so each is judged by its increase: one more of the expected
        // message and one more in total means the neighbour stayed silent.
        const size_t before = windowLog->CountOf(c.pushed), all = windowLog->Count();
        // Whole logical points cannot reach this place: at scale 2, device column 259 of the
        // window is logical 129.5, past 129 but still short of 130.
        driver->Screen().MovePointerToDevicePixel(c.device, row);
        driver->Press();
        driver->Release();
        Idle();
        EXPECT_EQ(windowLog->CountOf(c.pushed), before + 1) << "device column " << c.device;
        EXPECT_EQ(windowLog->Count(), all + 1) << "device column " << c.device;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, AdjacentButtonsTest, ::testing::Values(150, 180, 210, 240),
                         [](const auto& info) { return std::to_string(info.param) + "ths"; });

} // namespace
